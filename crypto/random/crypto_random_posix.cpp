/*
 * Supplies random bytes through getrandom, repeating the call until the request is filled, because
 * one call may deliver fewer bytes than asked.
 */
#include "crypto/random/crypto_random.h"

#include <cerrno>
#include <sys/random.h>

namespace {

// The kernel's generator needs no handle: acquiring it cannot fail.
class KernelRandom final : public CryptoRandom {
public:
    bool Generate(uint8_t* output, uint32_t length) override {
        while (length > 0) {
            const ssize_t n = getrandom(output, length, 0);
            if (n < 0) {
                // A signal came before any byte was delivered, so the same request is repeated.
                if (errno == EINTR) continue;
                return false;
            }
            output += n;
            length -= static_cast<uint32_t>(n);
        }
        return true;
    }
};

} // namespace

std::unique_ptr<CryptoRandom> AcquireSystemRandom() { return std::make_unique<KernelRandom>(); }
