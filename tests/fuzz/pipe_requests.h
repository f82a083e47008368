#pragma once

// The fuzz targets' view of a pipe server's input: the NUL-separated pipe messages of the data,
// each cut to a buffer's worth and held in a heap block of exactly its size, as a server reads it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/pipe/pipe_message.h"

// Calls handle(request, n) for the n-th request text (1-based, at most 64), each put behind the
// prefix that its first byte picks, so that mutated inputs keep reaching every branch.
template <size_t N, class Handle>
void ForEachPrefixedRequest(const uint8_t* data, size_t size, const char* const (&prefixes)[N], Handle handle) {
    size_t at = 0;
    int requests = 0;
    while (at < size && requests < 64) {
        const size_t length = std::min(size - at, kPipeMessageSize);
        std::unique_ptr<char[]> message(new char[length == 0 ? 1 : length]);
        std::memcpy(message.get(), data + at, length);
        const std::string text = PipeRequestText(message.get(), length);
        at += text.size() + 1;
        ++requests;
        const std::string request =
            prefixes[text.empty() ? 0 : static_cast<uint8_t>(text[0]) % N] + (text.empty() ? text : text.substr(1));
        handle(request, requests);
    }
}
