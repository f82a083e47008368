// SHA-256 compression with the SHA extensions; compiled for them and called only when the CPU
// has them.
#include "crypto/digest/sha256_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include "crypto/digest/sha256_ni_rounds.h"

void Sha256CompressNi(uint32_t state[8], const uint8_t* data, size_t blocks) {
    sha256ni::State s = sha256ni::Load(state);
    for (; blocks > 0; --blocks, data += 64) sha256ni::CompressBlock(s, data, [](auto) {});
    sha256ni::Store(s, state);
}

#else

#include <cstdlib>

void Sha256CompressNi(uint32_t*, const uint8_t*, size_t) { std::abort(); }

#endif
