#pragma once

#include <cstdint>

class CTImage;

// The text index a container may carry, written elsewhere: only an image taller than it is wide
// holds one, in the pixel bytes right after its w × w square (w the width):
//   0  4  n, signed little-endian: the number of index bytes
//   4  1  0xFF
//   5  n  the indexed text, each byte substituted as CSearchWordEncoder encodes a word
// Everything here is bounded by the pixel bytes really loaded: n comes from the file.

// Looks for an encoded word (CSearchWordEncoder's layout, `encodedLength` bytes with its 5-byte
// head) at every index position. 1 found, 0 not found (also for an empty word or n <= 0), -1 a
// marker byte is not 0xFF or the block's head lies outside the pixel bytes. The comparison may
// run past the n index bytes into the pixel bytes behind them; bytes beyond the pixel data never
// match.
int MatchEncodedWord(const uint8_t* encoded, uint32_t encodedLength, const CTImage& image);

// The whole lookup of one word in one container file: 1 found, 0 not found (or the image is
// empty, or the index is damaged), -1 the file cannot serve (does not load, or is not taller
// than wide). The word is ANSI text; `keyTable` is the 65,536-byte table of the key in use (a
// copy that stays fixed during the call).
int SearchContainerFile(const char* path, const char* word, const uint8_t* keyTable);
