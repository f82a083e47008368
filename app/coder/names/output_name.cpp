/*
 * Derives output names and the header's seed word from the values passed in, without touching the
 * file system. SplitOutputName cuts a source path into base and suffix once; UniqueNameCandidate
 * then joins those parts around two newly drawn letters on each call, so a caller can retry until
 * a name is free. The seed word comes from size and creation time alone, so equal inputs give
 * equal words.
 */
#include "app/coder/names/output_name.h"

#include "crypto/digest/sha1.h"
#include "crypto/random/sfmt.h"
#include "settings/text/text_convert.h"

namespace {

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kLetterCount = 52;
constexpr int kSeedRounds = 100;
constexpr int kDrawsPerRound = 10;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

OutputNameParts SplitOutputName(const std::string& source, const std::string& newExtension, bool keepExtension) {
    // UTF-8 holds no trail byte below 0x80, so a byte scan cannot mistake part of a double-byte
    // character for a dot or a separator.
    const std::string utf8 = AnsiToUtf8(source);
    size_t lastSeparator = std::string::npos;
    size_t lastDot = std::string::npos;
    // Stops at index 1, so a dot that opens the whole path is no extension and lastDot - 1 below
    // stays in range. In "C:\a.b\c" the scan ends at the last backslash before it meets the
    // folder's dot.
    for (size_t i = utf8.size(); i-- > 1;) {
        if (lastDot == std::string::npos && utf8[i] == '.') lastDot = i;
        if (IsSeparator(utf8[i])) {
            lastSeparator = i;
            break;
        }
    }
    const bool hasExtension =
        lastDot != std::string::npos && (lastSeparator == std::string::npos || lastDot > lastSeparator) &&
        !IsSeparator(utf8[lastDot - 1]);
    OutputNameParts parts;
    if (!hasExtension) {
        parts.base = source;
        parts.suffix = newExtension;
        return parts;
    }
    parts.base = Utf8ToAnsi(utf8.substr(0, lastDot));
    // With ".wlk", "a.txt" becomes base "a" and suffix ".wlk", or ".txt.wlk" when the extension is
    // kept.
    parts.suffix = (keepExtension ? Utf8ToAnsi(utf8.substr(lastDot)) : std::string()) + newExtension;
    return parts;
}

std::string UniqueNameCandidate(const OutputNameParts& parts, CrtRand& rand) {
    std::string name = parts.base;
    name += '$';
    name += kLetters[rand.Next() % kLetterCount];
    name += kLetters[rand.Next() % kLetterCount];
    return name + parts.suffix;
}

uint32_t ComputeSeedWord(uint64_t size, FileTime creation) {
    // Low half first: a size of 5,000,000,000 gives 705,032,704 and then 1. Changing this order
    // would change the seed word.
    const uint32_t words[4] = {static_cast<uint32_t>(size), static_cast<uint32_t>(size >> 32),
                               static_cast<uint32_t>(creation), static_cast<uint32_t>(creation >> 32)};
    // A generator of this call alone: no other operation's draws can come between.
    Sfmt19937 rng;
    rng.SfmtInitByArray(words, 4);
    Sha1Context sha;
    Sha1Reset(&sha);
    for (int round = 0; round < kSeedRounds; ++round) {
        uint8_t bytes[kDrawsPerRound];
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng.SfmtGenRand32());
        Sha1Input(&sha, bytes, kDrawsPerRound);
    }
    uint8_t digest[kSha1DigestSize];
    Sha1Result(&sha, digest);
    // Each byte is widened before its shift, as a first byte of 0x80 or more would overflow a
    // signed int. Bytes 01 02 03 04 give 0x01020304.
    return (uint32_t(digest[0]) << 24) | (uint32_t(digest[1]) << 16) | (uint32_t(digest[2]) << 8) | digest[3];
}

std::string LastPathComponent(const std::string& path) {
    const char* name = path.c_str();
    for (char separator : {'\\', '/'}) {
        const char* found = FindLastCharDbcs(path.c_str(), separator);
        // The later of the two separators wins: "C:\a/b.txt" first yields "a/b.txt", then "b.txt".
        // A path that ends in a separator yields an empty name.
        if (found != nullptr && found + 1 > name) name = found + 1;
    }
    return name;
}

bool HasIntermediateZipExtension(const std::string& path) {
    // A dot in a folder name does no harm: "x.qpz\file" yields ".qpz\file", which is not equal to
    // the extension.
    const char* dot = FindLastCharDbcs(path.c_str(), '.');
    if (dot == nullptr) return false;
    const std::string extension(dot);
    return extension == kIntermediateExtension;
}
