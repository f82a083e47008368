#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Framing of the suite's message pipes, shared by clients and servers: one ANSI request and one
// ANSI reply per exchange, each a single message of at most 4,096 bytes with its NUL.

constexpr size_t kPipeMessageSize = 4096;

// The request text of a received message: its bytes up to the first NUL, or all of them when
// none is NUL. Never reads past `count`.
std::string PipeRequestText(const char* bytes, size_t count);

// Copies `text` with its NUL into `out` (kPipeMessageSize bytes), cut to 4,095 characters;
// returns the number of bytes to send.
uint32_t PutPipeReply(const std::string& text, char* out);
