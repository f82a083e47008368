#include "crypto/random/crypto_random.h"

#include <windows.h>
#include <wincrypt.h>

namespace {

// Owns one cryptographic provider context.
class CryptProvider final : public CryptoRandom {
public:
    explicit CryptProvider(HCRYPTPROV provider) : provider_(provider) {}
    ~CryptProvider() override { CryptReleaseContext(provider_, 0); }
    CryptProvider(const CryptProvider&) = delete;
    CryptProvider& operator=(const CryptProvider&) = delete;

    bool Generate(uint8_t* output, uint32_t length) override {
        return CryptGenRandom(provider_, length, output) != FALSE;
    }

private:
    HCRYPTPROV provider_;
};

} // namespace

std::unique_ptr<CryptoRandom> AcquireSystemRandom() {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        if (GetLastError() != static_cast<DWORD>(NTE_BAD_KEYSET) ||
            !CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET))
            return nullptr;
    }
    return std::make_unique<CryptProvider>(provider);
}
