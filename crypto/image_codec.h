#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "crypto/key_material.h"

// The engine object that encodes and decodes containers. One exists per process and every
// worker that encrypts, decrypts or searches uses it, so the key material sits behind keyLock_.
//
// Results are 0 for success and -1 for failure.
class CImageCodec {
public:
    CImageCodec() = default;
    CImageCodec(const CImageCodec&) = delete;
    CImageCodec& operator=(const CImageCodec&) = delete;

    // Builds the whole key from the password's SHA-256 as 64 hexadecimal digits (either case).
    // Any other text leaves no key loaded: the material is cleared and -1 returned.
    int SetKeyFromPassword(const char* hashText);
    // Seeds a generator with `words`, fills KeySeedBlock, then derives the table from it (that
    // result is not used). Takes the words and wipes them. 0, or -1 when a digest fails.
    int BuildKeySeedBlock(std::vector<uint32_t> words);
    // KeyCheck and KeyTable from a 4,096-byte seed block; the version-1 variant for containers of
    // header version 1. A seed block starting with ten zero bytes zeroes the table and gives -1.
    int DeriveKeyTable(const uint8_t* seedBlock);
    int DeriveKeyTableV1(const uint8_t* seedBlock);
    // Zeroes the three blocks; returns -1 so callers can pass a failed key set on.
    int ClearKey();
    // True when the first and last ten bytes of the KeyTable are zero: the no-key state.
    bool IsKeyEmpty() const;

    // A consistent copy of the loaded key for one operation, taken under the lock, so a key load
    // or a table switch in another thread cannot change the material the operation works with.
    void CopyKeyMaterial(KeyMaterial& out) const;

private:
    int BuildKeySeedBlockLocked(std::vector<uint32_t>& words);
    int DeriveKeyTableLocked(const uint8_t* seedBlock, KeyTableForm form);

    // Owned by this codec. Held for each whole key unit (a load, a clear, a table switch, a copy)
    // and never while waiting on another thread.
    mutable std::mutex keyLock_;
    KeyMaterial key_;  // guarded by keyLock_
};
