#include "crypto/random/crypto_random.h"

#include <windows.h>
#include <wincrypt.h>

#include <mutex>

namespace {

// The process's one provider context. Acquiring one loads and initialises the provider's
// libraries, which costs more than the draws of a small file: it is acquired at the first use
// and kept for the process's life (never released: other threads may draw until exit). A failed
// acquisition is tried again at the next use.
class ProcessProvider {
public:
    static ProcessProvider& Instance() {
        static ProcessProvider instance;
        return instance;
    }

    HCRYPTPROV Get() {
        std::lock_guard<std::mutex> lock(lock_);
        if (provider_ == 0 && !Acquire(provider_)) provider_ = 0;
        return provider_;
    }

private:
    static bool Acquire(HCRYPTPROV& provider) {
        if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return true;
        return GetLastError() == static_cast<DWORD>(NTE_BAD_KEYSET) &&
               CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET);
    }

    std::mutex lock_; // guards provider_ while it is acquired; drawing needs no lock
    HCRYPTPROV provider_ = 0;
};

// Draws from the process's provider.
class ProviderRandom final : public CryptoRandom {
public:
    explicit ProviderRandom(HCRYPTPROV provider) : provider_(provider) {}
    bool Generate(uint8_t* output, uint32_t length) override {
        return CryptGenRandom(provider_, length, output) != FALSE;
    }

private:
    HCRYPTPROV provider_;
};

} // namespace

std::unique_ptr<CryptoRandom> AcquireSystemRandom() {
    const HCRYPTPROV provider = ProcessProvider::Instance().Get();
    if (provider == 0) return nullptr;
    return std::make_unique<ProviderRandom>(provider);
}
