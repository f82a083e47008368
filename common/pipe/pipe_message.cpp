/*
 * Converts between raw message bytes and text at both ends of an exchange.
 */
#include "common/pipe/pipe_message.h"

#include <cstring>

std::string PipeRequestText(const char* bytes, size_t count) {
    const void* nul = count == 0 ? nullptr : std::memchr(bytes, '\0', count);
    const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : count;
    return std::string(bytes, length);
}

uint32_t PutPipeReply(const std::string& text, char* out) {
    // One byte is kept for the NUL: 4,096 characters are cut to 4,095, and 4,096 bytes are sent.
    const size_t length = text.size() < kPipeMessageSize ? text.size() : kPipeMessageSize - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return static_cast<uint32_t>(length + 1);
}
