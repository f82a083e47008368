#pragma once

#include <cstdint>
#include <vector>

class CBufferedFileReader;

enum class JpegScanResult {
    kOk,
    kMalformed,      // no image with scan bytes was found
    kEndsInMarker,   // the file ends on a 0xFF: refused without a text
};

// Collects the entropy-coded scan bytes of a JPEG file, leaving out every 0xFF and the marker
// byte behind it. The bytes of the last complete image are the result; an image that ends with
// an end-of-image marker before the file does may be followed by others.
JpegScanResult ExtractJpegScanBytes(CBufferedFileReader& file, std::vector<uint8_t>* scanBytes);
