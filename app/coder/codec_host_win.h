#pragma once

#include "crypto/codec/codec_host.h"

class CChromletApp;

// What sevrik gives the image codec: its run mode, the machine fingerprint of the application
// object, the error log, a progress dialog per worker thread and the error box.
class CChromletCodecHost final : public ICodecHost {
public:
    explicit CChromletCodecHost(CChromletApp& app) : m_app(app) {}

    bool IsSystemInstance() const override;
    void GetMachineFingerprint(uint8_t fingerprint[kMachineFingerprintSize]) const override;
    void LogError(const char* message, const char* path) override;
    // A dialog created modeless from resource 131; the codec sets its range, position and step.
    std::unique_ptr<IProgressSink> CreateProgressDialog() override;
    void ShowErrorBox(const char* text) override;

private:
    CChromletApp& m_app;
};
