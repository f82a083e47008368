#include "crypto/aes/aes_cbc_hash.h"

#include "crypto/aes/aes_cbc.h"
#include "crypto/aes/aes_kernels.h"
#include "crypto/aes/cpu_features.h"

namespace {

// Sha256Update takes 32-bit lengths; runs in memory may be longer on 64-bit hosts.
void HashRun(Sha256Context* sha, const uint8_t* data, size_t length) {
    constexpr size_t kPiece = size_t{1} << 30;
    while (length > 0) {
        const size_t n = length < kPiece ? length : kPiece;
        Sha256Update(sha, data, static_cast<uint32_t>(n));
        data += n;
        length -= n;
    }
}

using FusedKernel = void (*)(const AesContext*, uint8_t*, const uint8_t*, uint8_t*, size_t, uint32_t*);

// Runs the whole 64-byte groups through the fused kernel when the CPU allows and returns the
// blocks it took. The kernels hash straight into the state, so the context must hold no partial
// block.
size_t RunFused(FusedKernel kernel, const AesContext* aes, uint8_t* iv, const uint8_t* input, uint8_t* output,
                size_t blocks, Sha256Context* sha) {
    const CpuFeatures& cpu = GetCpuFeatures();
    if (!cpu.aes || !cpu.sha || (sha->count[0] & 63) != 0 || blocks < 4) return 0;
    const size_t groups = blocks / 4;
    kernel(aes, iv, input, output, groups, sha->state);
    const uint64_t count = ((uint64_t{sha->count[1]} << 32) | sha->count[0]) + uint64_t{64} * groups;
    sha->count[0] = static_cast<uint32_t>(count);
    sha->count[1] = static_cast<uint32_t>(count >> 32);
    return 4 * groups;
}

} // namespace

void AesCbcEncryptHash(const AesContext* aes, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                       size_t blocks, Sha256Context* sha) {
    const size_t done = RunFused(AesCbcEncryptHashNi, aes, iv, input, output, blocks, sha);
    AesCbcEncrypt(aes, iv, input + 16 * done, output + 16 * done, blocks - done);
    HashRun(sha, output + 16 * done, 16 * (blocks - done));
}

void AesCbcHashDecrypt(const AesContext* aes, uint8_t iv[16], const uint8_t* input, uint8_t* output,
                       size_t blocks, Sha256Context* sha) {
    const size_t done = RunFused(AesCbcHashDecryptNi, aes, iv, input, output, blocks, sha);
    HashRun(sha, input + 16 * done, 16 * (blocks - done)); // before the decryption overwrites it in place
    AesCbcDecrypt(aes, iv, input + 16 * done, output + 16 * done, blocks - done);
}
