#include "crypto/search/text_index.h"

#include <cstring>

#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "crypto/digest/byte_order.h"
#include "crypto/search/search_word_encoder.h"

int MatchEncodedWord(const uint8_t* encoded, uint32_t encodedLength, const CTImage& image) {
    constexpr uint32_t kHead = CSearchWordEncoder::kHeadSize;
    const uint8_t* pixels = image.GetData();
    const uint64_t size = image.GetDataSize();
    const uint64_t width = image.GetWidth();
    const uint64_t block = width * width * (image.GetBitCount() / 8u);
    if (pixels == nullptr || encoded == nullptr || encodedLength < kHead) return -1;
    if (block > size || size - block < kHead) return -1;
    if (pixels[block + 4] != CSearchWordEncoder::kMarker || encoded[4] != CSearchWordEncoder::kMarker) return -1;

    const int32_t n = static_cast<int32_t>(LoadLe32(pixels + block));
    const uint32_t m = encodedLength - kHead;
    if (n <= 0 || m == 0) return 0;
    const uint8_t* index = pixels + block + kHead;
    const uint64_t available = size - block - kHead;  // pixel bytes from the index's start on
    if (m > available) return 0;
    // Positions whose m bytes lie wholly inside the pixel data; the rest cannot match.
    const uint64_t lastStart = available - m;
    const uint64_t positions = static_cast<uint64_t>(n) - 1 < lastStart ? static_cast<uint64_t>(n) - 1 : lastStart;
    const uint8_t* word = encoded + kHead;
    for (uint64_t i = 0; i <= positions; ++i) {
        if (index[i] == word[0] && std::memcmp(index + i, word, m) == 0) return 1;
    }
    return 0;
}

int SearchContainerFile(const char* path, const char* word, const uint8_t* keyTable) {
    CTImage image;
    if (!image.Load(path)) return -1;
    if (image.IsEmpty()) return 0;
    if (!(image.GetWidth() < image.GetHeight())) return -1;
    // A header that does not parse leaves the salt and seed word zero: the encoding is then
    // simply another one, and the word is not found.
    CBaseHeader header;
    header.Parse(image.GetData(), image.GetDataSize() > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(image.GetDataSize()));
    CSearchWordEncoder encoder(keyTable, header);
    const uint8_t* encoded = encoder.Encode(word);
    if (encoded == nullptr) return 0;
    return MatchEncodedWord(encoded, encoder.GetEncodedLength(), image) == 1 ? 1 : 0;
}
