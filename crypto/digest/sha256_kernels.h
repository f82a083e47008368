#pragma once

#include <cstddef>
#include <cstdint>

// The two SHA-256 compressions behind Sha256Process: the portable rounds (always there) and the
// SHA extensions (call only when GetCpuFeatures().sha). Identical results; tests call each one.

void Sha256CompressPortable(uint32_t state[8], const uint8_t block[64]);
// Compresses `blocks` consecutive 64-byte blocks.
void Sha256CompressNi(uint32_t state[8], const uint8_t* data, size_t blocks);
