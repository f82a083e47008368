#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/io/file_stream.h"
#include "crypto/keys/key_material.h"

struct HeaderMaskKeys;

// The masked header at the start of a container's pixel area. Bytes 0 (version) and 1 to 16
// (salt) are plain; the rest is masked with a key stream of the salt (header_mask.h).
//
//  offset  size  field                          offset  size  field (version 4 and up)
//   0       1    version                         69      8    creation time
//   1      16    salt (a GUID in memory order)   77      8    last-access time
//  17       2    side S                          85      8    last-write time
//  19      20    key check                       93      2    name length N
//  39       4    data length L                   95      2    extension-records length E
//  43      20    machine id                      97      N    name (ANSI, no terminator)
//  63       4    seed word                       97+N    E    extension records (a record list)
//  67       2    "se" (shareable) or "no"
inline constexpr uint8_t kHeaderVersion = 4;
inline constexpr uint32_t kHeaderFixedSize = 97;    // version 4 and up
inline constexpr uint32_t kHeaderFixedSizeOld = 69; // versions 0 to 3
inline constexpr uint32_t kSaltSize = 16;
inline constexpr uint32_t kMachineIdSize = 20;

// Types of the extension records.
enum HeaderRecordType : uint16_t {
    kRecordUtf8Name = 1,   // the name is UTF-8: converted to the ANSI code page when read
    kRecordFlag2 = 2,      // read, not used
    kRecordAesStream = 3,  // the payload is an AES stream; without it an XOR key stream
    kRecordCompressed = 4, // the payload is a compressed ZIP file
};

class CBaseHeader {
public:
    CBaseHeader() = default;
    CBaseHeader(const CBaseHeader&) = delete;
    CBaseHeader& operator=(const CBaseHeader&) = delete;

    // Records that the next Build writes.
    void SetAesStream(bool on) { aesStream_ = on; }
    void SetCompressed(bool on) { compressed_ = on; }

    // Makes a version-4 header with a new salt, serialises and masks it. Returns the H bytes
    // (owned by the header, GetTotalSize of them), or null when a digest step or the salt failed
    // or the name does not fit the header.
    const uint8_t* Build(const uint8_t keyCheck[kKeyCheckSize], uint32_t dataLength, uint32_t seedWord,
                         const char* name, FileTime creation, FileTime lastAccess, FileTime lastWrite,
                         const uint8_t machineId[kMachineIdSize], bool shareable);

    // Unmask and read the fixed part (69 or 97 bytes; name and records are not read) from the
    // `length` bytes given. Return the side, or 0 when a digest step failed or the bytes do not
    // hold the fixed part.
    uint16_t ParseFixed(const uint8_t* bytes, uint32_t length);
    // As ParseFixed, then the name and the extension records; 0 as well when the bytes do not
    // hold the whole header (97 + N + E bytes). A failed parse leaves the header as constructed.
    uint16_t Parse(const uint8_t* bytes, uint32_t length);

    // The side of the square image for a header of `headerSize` bytes and `dataLength` payload
    // bytes: 3·S² > H + L, and each row (3·S bytes) a multiple of 4.
    static uint16_t ComputeSide(uint32_t headerSize, uint32_t dataLength);

    // The name becomes the base name followed by the extension, cut to 519 bytes.
    void SetName(const char* baseName, const char* extension);

    uint8_t GetVersion() const { return version_; }
    const uint8_t* GetSalt() const { return salt_; }
    uint16_t GetSide() const { return side_; }
    const uint8_t* GetKeyCheck() const { return keyCheck_; }
    uint32_t GetDataLength() const { return dataLength_; }
    uint32_t GetSeedWord() const { return seedWord_; }
    const uint8_t* GetMachineId() const { return machineId_; }
    bool IsShareable() const { return shareable_; }
    FileTime GetCreationTime() const { return creation_; }
    FileTime GetLastAccessTime() const { return lastAccess_; }
    FileTime GetLastWriteTime() const { return lastWrite_; }
    const char* GetName() const { return name_.c_str(); }
    uint32_t GetFixedSize() const { return fixedSize_; }
    uint32_t GetTotalSize() const { return totalSize_; }
    bool IsAesStream() const { return aesStream_; }
    bool IsCompressed() const { return compressed_; }

private:
    bool ReadFixed(const uint8_t* bytes, uint32_t length, HeaderMaskKeys* keys);
    void ReadRecords(const uint8_t* records, uint16_t length);
    void Reset();

    uint32_t fixedSize_ = kHeaderFixedSize;
    uint32_t totalSize_ = kHeaderFixedSize;
    uint8_t version_ = 0;
    uint8_t salt_[kSaltSize] = {};
    uint16_t side_ = 0;
    uint8_t keyCheck_[kKeyCheckSize] = {};
    uint32_t dataLength_ = 0;
    std::vector<uint8_t> bytes_; // serialised and masked (Build)
    bool shareable_ = false;
    uint32_t seedWord_ = 0;
    uint8_t machineId_[kMachineIdSize] = {};
    FileTime creation_ = 0;
    FileTime lastAccess_ = 0;
    FileTime lastWrite_ = 0;
    uint16_t nameLength_ = 0;
    uint16_t recordsLength_ = 0;
    std::string name_;
    bool utf8Name_ = false;
    bool flag2_ = false;
    bool aesStream_ = false;
    bool compressed_ = false;
};

// Sizes of a container as the suite writes it: bitmap headers, header, filler, payload.
struct ContainerLayout {
    uint16_t side = 0;
    uint64_t imageBytes = 0;  // 3·S², the pixel area the bitmap headers declare
    int64_t fillerBytes = 0;  // 3·S² − L
    uint64_t fileSize = 0;    // 54 + H + 3·S²: H bytes more than the bitmap declares
    uint64_t declaredSize = 0; // bfSize: 54 + 3·S²
};

ContainerLayout ContainerLayoutOf(uint32_t headerSize, uint32_t dataLength);
// The filler between a header of this side and its payload; negative for a damaged header.
int64_t ContainerFillerBytes(uint16_t side, uint32_t dataLength);

// A new salt: the 16 bytes of a new GUID in memory order. False when none can be made.
bool NewContainerSalt(uint8_t salt[kSaltSize]);
