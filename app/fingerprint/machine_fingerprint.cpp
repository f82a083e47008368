/*
 * Builds one byte string from the prefix and the collected text, digests it and stores the result
 * in the object. FormatMacAddressText defines the text form, and since its characters are hashed,
 * a different case or separator would change the id.
 */
#include "app/fingerprint/machine_fingerprint.h"

#include <cstdio>
#include <cstring>

#include "crypto/digest/sha1.h"

const uint8_t kMachineFingerprintPrefix[kFingerprintPrefixSize] = {
    0x53, 0x65, 0x6E, 0x74, 0x72, 0x61, 0x76, 0x6F, 0x2D, 0x4D, 0x49, 0x44, 0x17, 0x5C, 0xA3, 0xE9,
};

bool CMachineFingerprint::Compute(MacAddressCollector collector) {
    std::vector<std::string> texts;
    // The null test must come first, before the call through the pointer; texts after the first
    // are ignored.
    if (collector == nullptr || !collector(texts) || texts.empty()) return false;
    const std::string& text = texts.front();

    std::vector<uint8_t> input(kMachineFingerprintPrefix, kMachineFingerprintPrefix + kFingerprintPrefixSize);
    input.insert(input.end(), text.begin(), text.end());

    Sha1Context ctx;
    uint8_t digest[kSha1DigestSize];
    if (Sha1Reset(&ctx) != kSha1Success ||
        Sha1Input(&ctx, input.data(), static_cast<uint32_t>(input.size())) != kSha1Success ||
        Sha1Result(&ctx, digest) != kSha1Success) {
        return false;
    }
    std::memcpy(bytes_, digest, kFingerprintSize);
    return true;
}

std::string FormatMacAddressText(const uint8_t address[6]) {
    // Six pairs, five dashes and the terminator: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1], address[2],
                  address[3], address[4], address[5]);
    return text;
}
