#pragma once

#include <mutex>
#include <string>

#include "app/coder/coder_context.h"

class CChromletApp;

// The file coder's view of sevrik: key entries and options through the application object's
// accessors, the session identity through its installed component, error boxes that do not wait.
class CChromletCoderContext final : public ICoderContext {
public:
    explicit CChromletCoderContext(CChromletApp& app) : m_app(app) {}

    std::string SavedPasswordDigest(CoderKeyKind kind) override;
    bool IsUserInstanceAlive() override;
    bool TakeSessionIdentityChange() override;
    int32_t SavePasswordSetting() override;
    void ResetKeyUpdate() override;
    int32_t DeleteContainerAfterDecoding() override;
    void ShowErrorBox(const std::string& text) override;

private:
    CChromletApp& m_app;
    std::mutex m_sessionLock;   // guards m_rememberedSession
    std::string m_rememberedSession; // empty at start
};
