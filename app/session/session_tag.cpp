#include "app/session/session_tag.h"

#include <cstdio>

#include "crypto/random/crt_rand.h"

std::string FormatSessionTag(uint32_t number) {
    char text[kSessionTagBytes + 8];
    std::snprintf(text, sizeof text, "SID%08X", static_cast<unsigned>(number));
    return text;
}

std::string DrawSessionTag(uint32_t seed) {
    CrtRand generator(seed);
    return FormatSessionTag(static_cast<uint32_t>(generator.Next()));
}

std::string DrawPublishableSessionTag(uint32_t seed) {
    // A draw of 0 would publish "no identity"; the next draws of the same sequence follow.
    CrtRand generator(seed);
    int number = generator.Next();
    while (number == 0) number = generator.Next();
    return FormatSessionTag(static_cast<uint32_t>(number));
}

bool IsPublishedSessionTag(const std::string& tag) { return !tag.empty() && tag != kNoSessionTag; }
