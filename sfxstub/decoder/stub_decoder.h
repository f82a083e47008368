#pragma once

#include <cstdint>
#include <string>

#include "crypto/codec/progress.h"
#include "crypto/keys/key_material.h"

class CBaseHeader;
class CBufferedFileWriter;
class CTImage;

// The self-extractor's reading of a container: the key from a password and the two payload
// decoders. It reads only what the suite writes into self-extractors (header version 4 and up)
// and shows its progress on a bar of its own. Extraction into a folder (Windows) is in
// sfxstub/extract.
class CDecoder {
public:
    static constexpr int kNoImage = -10;
    static constexpr int kNot24Bits = -17;
    static constexpr int kSmallerThanHeader = -18;
    static constexpr int kSideMismatch = -19;
    static constexpr int kKeyCheckMismatch = -20;
    static constexpr int kCannotReachStream = -21;
    static constexpr int kStreamFailed = -22;

    CDecoder() = default;
    CDecoder(const CDecoder&) = delete;
    CDecoder& operator=(const CDecoder&) = delete;
    virtual ~CDecoder() = default;

    // The key from the password's SHA-256 as 64 hexadecimal characters; 0, or -1 (no key then).
    int SetKeyFromPassword(const char* hashText);
    // Seeds a generator with `count` words, fills the KeySeedBlock and derives the table.
    int BuildKeySeedBlock(const uint32_t* words, uint32_t count);
    // KeyTable and KeyCheck from a seed block; 0 or -1.
    int DeriveKeyTable(const uint8_t* seedBlock);

    // Decode a container opened with CTImage::OpenEncrypted into `output`, finish the output and
    // set its three times from the header. The header's data length, or kNoImage (nothing in the
    // image, or a payload cut short), kNot24Bits, kSmallerThanHeader, kSideMismatch,
    // kKeyCheckMismatch (wrong password), kCannotReachStream, kStreamFailed (GetLastErrorText).
    // The checks come before any output byte.
    int64_t DecodeAesToFile(CTImage& container, const CBaseHeader& header, CBufferedFileWriter& output);
    int64_t DecodeXorToFile(CTImage& container, const CBaseHeader& header, CBufferedFileWriter& output);

    const std::string& GetLastErrorText() const { return lastError_; }

    // The bar the decoders step (null: none). Not owned.
    void SetProgressBar(IProgressSink* bar) { bar_ = bar; }
    IProgressSink* GetProgressBar() const { return bar_; }

protected:
    KeyMaterial key_;

private:
    struct Prepared;
    int PrepareDecode(const CTImage& container, const CBaseHeader& header, Prepared& prepared) const;

    std::string lastError_;
    IProgressSink* bar_ = nullptr;
};
