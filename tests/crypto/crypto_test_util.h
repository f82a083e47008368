#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Helpers of the crypto tests: hexadecimal texts for expected values, piecewise input.

inline std::string ToHex(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s.push_back(kDigits[p[i] >> 4]);
        s.push_back(kDigits[p[i] & 15]);
    }
    return s;
}

inline std::vector<uint8_t> FromHex(const std::string& hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return c - 'A' + 10;
    };
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    return out;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Feeds `message` to `feed(bytes, length)` in the given piece sizes, then whatever is left.
template <class Feed>
void FeedInPieces(const std::vector<uint8_t>& message, const std::vector<uint32_t>& pieces, Feed feed) {
    uint32_t pos = 0;
    for (uint32_t n : pieces) {
        feed(message.data() + pos, n);
        pos += n;
    }
    feed(message.data() + pos, static_cast<uint32_t>(message.size()) - pos);
}
