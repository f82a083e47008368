/*
 * Builds, masks, unmasks and reads the header that precedes a container's payload, and works out
 * the image size that holds both. Build fills the fields, serialises them and masks the bytes with
 * keys derived from a new salt; ReadFixed and Parse derive the same keys from the stored salt and
 * undo this. The fixed part and the name with its records are masked as two separate runs, and
 * both directions must use the same ranges. The stream and compression flags have to be set before
 * Build, and parsing clears them.
 */
#include "crypto/container/container_header.h"

#include <cmath>
#include <cstring>

#include "common/records/record_list.h"
#include "crypto/container/bitmap_headers.h"
#include "crypto/digest/byte_order.h"
#include "crypto/container/header_mask.h"
#include "settings/text/text_convert.h"

namespace {

// Offsets of the fields in the header bytes.
constexpr uint32_t kOffSide = 17, kOffKeyCheck = 19, kOffDataLength = 39, kOffMachineId = 43;
constexpr uint32_t kOffSeedWord = 63, kOffMarker = 67, kOffCreation = 69, kOffLastAccess = 77;
constexpr uint32_t kOffLastWrite = 85, kOffNameLength = 93, kOffRecordsLength = 95;
constexpr size_t kNameLimit = 519;

// Gives the root rounded down. The floating-point value is just a first estimate, and the two
// loops correct a rounding error in either direction: 10 gives 3, since 9 fits and 16 does not.
uint64_t IntegerSquareRoot(uint64_t q) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(q)));
    while (r * r > q) --r;
    while ((r + 1) * (r + 1) <= q) ++r;
    return r;
}

} // namespace

uint16_t CBaseHeader::ComputeSide(uint32_t headerSize, uint32_t dataLength) {
    // Divides by 3 rounding up, takes the root plus one so that 3 * S * S exceeds the total, then
    // rounds up to a multiple of 4. For H = 100 and L = 10,000: q = 3,367, root 58, s = 59, side
    // 60, and 10,800 bytes hold the 10,100. The largest header Build can make with the largest L
    // gives 37,840, which fits 16 bits.
    const uint64_t q = (uint64_t{headerSize} + dataLength + 2) / 3;
    const uint64_t s = IntegerSquareRoot(q) + 1;
    return static_cast<uint16_t>((s + 3) / 4 * 4);
}

// Must restore the same values as the member initialisers, because a failed parse promises a
// header as constructed. A new field needs a line here too, or it would carry over from an earlier
// parse.
void CBaseHeader::Reset() {
    fixedSize_ = totalSize_ = kHeaderFixedSize;
    version_ = 0;
    std::memset(salt_, 0, sizeof salt_);
    side_ = 0;
    std::memset(keyCheck_, 0, sizeof keyCheck_);
    dataLength_ = 0;
    bytes_.clear();
    shareable_ = false;
    seedWord_ = 0;
    std::memset(machineId_, 0, sizeof machineId_);
    creation_ = lastAccess_ = lastWrite_ = 0;
    nameLength_ = recordsLength_ = 0;
    name_.clear();
    utf8Name_ = flag2_ = aesStream_ = compressed_ = false;
}

const uint8_t* CBaseHeader::Build(const uint8_t keyCheck[kKeyCheckSize], uint32_t dataLength, uint32_t seedWord,
                                  const char* name, FileTime creation, FileTime lastAccess, FileTime lastWrite,
                                  const uint8_t machineId[kMachineIdSize], bool shareable) {
    bytes_.clear();
    const size_t n = name != nullptr ? std::strlen(name) : 0;
    // The length field has 16 bits, so a longer name is refused and not cut.
    if (n > 0xFFFF) return nullptr;

    // Records in the order 1, 3, 2, 4 of those requested; the suite requests 3 and 4 only.
    const uint8_t one = 1;
    RecordList records;
    if (aesStream_) records.Append(kRecordAesStream, 1, &one);
    if (compressed_) records.Append(kRecordCompressed, 1, &one);

    uint8_t salt[kSaltSize];
    // The salt goes to a local first: if it fails, the fields keep their earlier values, though
    // bytes_ is already empty.
    if (!NewContainerSalt(salt)) return nullptr;

    version_ = kHeaderVersion;
    std::memcpy(salt_, salt, kSaltSize);
    std::memcpy(keyCheck_, keyCheck, kKeyCheckSize);
    std::memcpy(machineId_, machineId, kMachineIdSize);
    dataLength_ = dataLength;
    seedWord_ = seedWord;
    shareable_ = shareable;
    creation_ = creation;
    lastAccess_ = lastAccess;
    lastWrite_ = lastWrite;
    nameLength_ = static_cast<uint16_t>(n);
    recordsLength_ = records.Size();
    name_.assign(name != nullptr ? name : "", n);
    utf8Name_ = flag2_ = false;
    fixedSize_ = kHeaderFixedSize;
    // The side depends on the total size, so the name and record lengths must be settled first. A
    // 12-byte name without records gives 97 + 12 = 109.
    totalSize_ = kHeaderFixedSize + nameLength_ + recordsLength_;
    side_ = ComputeSide(totalSize_, dataLength_);

    std::vector<uint8_t> out(totalSize_, 0);
    uint8_t* b = out.data();
    b[0] = version_;
    std::memcpy(b + 1, salt_, kSaltSize);
    StoreLe16(b + kOffSide, side_);
    std::memcpy(b + kOffKeyCheck, keyCheck_, kKeyCheckSize);
    StoreLe32(b + kOffDataLength, dataLength_);
    std::memcpy(b + kOffMachineId, machineId_, kMachineIdSize);
    StoreLe32(b + kOffSeedWord, seedWord_);
    // Copies two characters without a terminator; the creation time starts at the next byte.
    std::memcpy(b + kOffMarker, shareable_ ? "se" : "no", 2);
    StoreLe64(b + kOffCreation, creation_);
    StoreLe64(b + kOffLastAccess, lastAccess_);
    StoreLe64(b + kOffLastWrite, lastWrite_);
    StoreLe16(b + kOffNameLength, nameLength_);
    StoreLe16(b + kOffRecordsLength, recordsLength_);
    if (n != 0) std::memcpy(b + kHeaderFixedSize, name, n);
    if (recordsLength_ != 0) std::memcpy(b + kHeaderFixedSize + n, records.Data(), recordsLength_);

    HeaderMaskKeys keys;
    if (!DeriveHeaderMask(salt_, &keys)) return nullptr;
    // Masking comes after all fields are stored. The version and salt stay readable, since a
    // reader needs them to choose the header size and derive the keys.
    ApplyFixedMask(keys, b + kHeaderMaskFixedStart, kHeaderFixedSize - kHeaderMaskFixedStart);
    if (!ApplyNameMask(keys, b + kHeaderFixedSize, uint32_t{nameLength_} + recordsLength_)) return nullptr;
    // Stored after both masks succeeded, so bytes_ does not hold a half-masked header. The
    // returned pointer is valid until the next Build or parse, or until the header is destroyed.
    bytes_ = std::move(out);
    return bytes_.data();
}

// Sets fields as it goes, even when it then fails, so both callers reset the header before it and
// again after a failure.
bool CBaseHeader::ReadFixed(const uint8_t* bytes, uint32_t length, HeaderMaskKeys* keys) {
    if (bytes == nullptr || length < 1) return false;
    version_ = bytes[0];
    // The version byte decides the size before anything else is read; versions above 4 are read
    // with the version-4 layout.
    fixedSize_ = version_ < kHeaderVersion ? kHeaderFixedSizeOld : kHeaderFixedSize;
    if (length < fixedSize_) return false;
    std::memcpy(salt_, bytes + 1, kSaltSize);
    if (!DeriveHeaderMask(salt_, keys)) return false;

    uint8_t f[kHeaderFixedSize];
    // Unmasks a copy, leaving the caller's bytes as they were. For an old header the copy is
    // filled up to byte 69, so the fields behind it are read in the newer branch only.
    std::memcpy(f, bytes, fixedSize_);
    ApplyFixedMask(*keys, f + kHeaderMaskFixedStart, fixedSize_ - kHeaderMaskFixedStart);
    side_ = LoadLe16(f + kOffSide);
    std::memcpy(keyCheck_, f + kOffKeyCheck, kKeyCheckSize);
    dataLength_ = LoadLe32(f + kOffDataLength);
    std::memcpy(machineId_, f + kOffMachineId, kMachineIdSize);
    seedWord_ = LoadLe32(f + kOffSeedWord);
    shareable_ = f[kOffMarker] == 's' && f[kOffMarker + 1] == 'e';
    if (version_ >= kHeaderVersion) {
        creation_ = LoadLe64(f + kOffCreation);
        lastAccess_ = LoadLe64(f + kOffLastAccess);
        lastWrite_ = LoadLe64(f + kOffLastWrite);
        nameLength_ = LoadLe16(f + kOffNameLength);
        recordsLength_ = LoadLe16(f + kOffRecordsLength);
    } else {
        // Old headers hold no times: the time of reading stands for all three.
        creation_ = lastAccess_ = lastWrite_ = CurrentFileTime();
        nameLength_ = recordsLength_ = 0;
    }
    // At most 97 + 65,535 + 65,535 = 131,167, so the sum cannot overflow.
    totalSize_ = fixedSize_ + nameLength_ + recordsLength_;
    return true;
}

// The name stays empty, but for version 4 and up both lengths are read, so GetTotalSize tells how
// many bytes Parse will need.
uint16_t CBaseHeader::ParseFixed(const uint8_t* bytes, uint32_t length) {
    Reset();
    HeaderMaskKeys keys;
    if (!ReadFixed(bytes, length, &keys)) {
        Reset();
        return 0;
    }
    return side_;
}

uint16_t CBaseHeader::Parse(const uint8_t* bytes, uint32_t length) {
    Reset();
    HeaderMaskKeys keys;
    // The total size is meaningful once ReadFixed has succeeded, so the order of these two tests
    // matters. The check keeps the copy below inside the given bytes.
    if (!ReadFixed(bytes, length, &keys) || totalSize_ > length) {
        Reset();
        return 0;
    }
    const uint32_t variable = uint32_t{nameLength_} + recordsLength_;
    std::vector<uint8_t> plain(bytes + fixedSize_, bytes + fixedSize_ + variable);
    // Name and records are unmasked in one call because Build masked them as one run.
    if (!ApplyNameMask(keys, plain.data(), variable)) {
        Reset();
        return 0;
    }
    name_.assign(reinterpret_cast<const char*>(plain.data()), nameLength_);
    // Runs after the name is set, because a UTF-8 record converts the name in place.
    ReadRecords(plain.data() + nameLength_, recordsLength_);
    return side_;
}

void CBaseHeader::ReadRecords(const uint8_t* records, uint16_t length) {
    RecordList list(records, length);
    uint16_t type = 0, size = 0;
    uint8_t* value = nullptr;
    while (list.ReadNext(&type, &size, &value) != 0) {
        // The size is tested first, so a record with an empty value counts as not set and its
        // bytes are not read.
        const bool set = size >= 1 && value[0] == 1;
        switch (type) {
        case kRecordUtf8Name:
            // Converted once, however often the record appears.
            if (size == 1 && set && !utf8Name_) {
                // A second conversion would take the ANSI result for UTF-8 and garble it.
                utf8Name_ = true;
                name_ = Utf8ToAnsi(std::string(name_.c_str()));
                // The length follows the converted name, while the total size keeps describing the
                // header as it was stored.
                nameLength_ = static_cast<uint16_t>(name_.size() > 0xFFFF ? 0xFFFF : name_.size());
            }
            break;
        // Flags accumulate: a later record with another value does not switch one off again.
        case kRecordFlag2: flag2_ = flag2_ || set; break;
        case kRecordAesStream: aesStream_ = aesStream_ || set; break;
        case kRecordCompressed: compressed_ = compressed_ || set; break;
        default: break;
        }
        // Each value read is an array this loop owns; unknown types reach this line as well.
        delete[] value;
    }
}

// The parts are joined before the cut, so an overlong name loses the end of its extension: 517
// bytes plus ".wlk" keep just ".w". Serialised bytes and total size are not updated; Build takes
// its name as an argument.
void CBaseHeader::SetName(const char* baseName, const char* extension) {
    std::string joined = std::string(baseName != nullptr ? baseName : "") + (extension != nullptr ? extension : "");
    char cut[kNameLimit + 1];
    CopyAnsiCut(joined, cut, sizeof cut);
    name_ = cut;
    nameLength_ = static_cast<uint16_t>(name_.size());
}

int64_t ContainerFillerBytes(uint16_t side, uint32_t dataLength) {
    // Subtracts as signed 64-bit values, so a payload too large for the side shows as negative:
    // side 60 leaves 800 bytes for L = 10,000 and -200 for L = 11,000.
    return static_cast<int64_t>(3 * uint64_t{side} * side) - static_cast<int64_t>(dataLength);
}

ContainerLayout ContainerLayoutOf(uint32_t headerSize, uint32_t dataLength) {
    ContainerLayout l;
    // For H = 100 and L = 10,000 the side is 60, the filler 800, the file 54 + 100 + 10,800 =
    // 10,954 bytes and the declared size 10,854. The side computed here makes the filler larger
    // than the header.
    l.side = CBaseHeader::ComputeSide(headerSize, dataLength);
    l.imageBytes = 3 * uint64_t{l.side} * l.side;
    l.fillerBytes = ContainerFillerBytes(l.side, dataLength);
    l.fileSize = kBitmapHeadersSize + uint64_t{headerSize} + l.imageBytes;
    l.declaredSize = kBitmapHeadersSize + l.imageBytes;
    return l;
}
