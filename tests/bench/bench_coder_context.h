#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "app/coder/coder_context.h"

// The program around a benchmark's coder: one stored password digest, a user instance, options
// at their defaults. Nothing is shown.
class BenchCoderContext : public ICoderContext {
public:
    explicit BenchCoderContext(std::string digest) : m_digest(std::move(digest)) {}
    std::string SavedPasswordDigest(CoderKeyKind) override { return m_digest; }
    bool IsUserInstanceAlive() override { return true; }
    bool TakeSessionIdentityChange() override { return false; }
    int32_t SavePasswordSetting() override { return 1; }
    void ResetKeyUpdate() override {}
    int32_t DeleteContainerAfterDecoding() override { return 1; }
    void ShowErrorBox(const std::string&) override {}

private:
    std::string m_digest;
};

using BenchClock = std::chrono::steady_clock;

inline double SecondsSince(BenchClock::time_point since) {
    return std::chrono::duration<double>(BenchClock::now() - since).count();
}
