#include "crypto/container/jpeg_scan.h"

#include <new>

#include "crypto/io/buffered_file_reader.h"

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kEndOfImage = 0xD9;

// Bytes of the file one at a time, with one byte of push-back.
class ByteSource {
public:
    explicit ByteSource(CBufferedFileReader& file) : file_(file) {}
    bool Next(uint8_t* b) {
        if (havePushed_) {
            havePushed_ = false;
            *b = pushed_;
            return true;
        }
        return file_.Read(b, 1, 1) == 1;
    }
    void PushBack(uint8_t b) {
        pushed_ = b;
        havePushed_ = true;
    }
    bool Failed() const { return file_.HasFailed(); }

private:
    CBufferedFileReader& file_;
    uint8_t pushed_ = 0;
    bool havePushed_ = false;
};

} // namespace

JpegScanResult ExtractJpegScanBytes(CBufferedFileReader& file, std::vector<uint8_t>* scanBytes) {
    std::vector<uint8_t>& kept = *scanBytes;
    kept.clear();
    size_t count = 0;          // bytes kept for the current image, from the buffer's start
    size_t previousCount = 0;  // bytes kept for the image before, ended by an end-of-image marker
    bool endRemembered = false;
    bool inScan = false;
    bool endsInMarker = false;
    ByteSource in(file);

    auto finish = [&](size_t n) {
        if (n == 0) return JpegScanResult::kMalformed;
        kept.resize(n);
        return JpegScanResult::kOk;
    };

    try {
        uint8_t b;
        while (in.Next(&b)) {
            if (b != kMarker) {
                if (inScan) {
                    if (count < kept.size()) kept[count] = b;
                    else kept.push_back(b);
                    ++count;
                }
                continue;
            }
            uint8_t m;
            if (!in.Next(&m)) {
                endsInMarker = true;
                break;
            }
            if (m == 0x00 || m == kMarker) continue; // stuffed byte or fill: nothing changes
            if (m == kEndOfImage) {
                uint8_t after;
                if (!in.Next(&after)) return finish(count != 0 ? count : previousCount);
                in.PushBack(after);
                // Another image may follow: keep this one's count and start over at the front.
                previousCount = count;
                endRemembered = true;
                count = 0;
                inScan = false;
                continue;
            }
            endRemembered = false;
            if (m >= 0xD0 && m <= 0xD7) continue; // restart markers stay inside the scan
            inScan = m == kStartOfScan;
        }
    } catch (const std::bad_alloc&) {
        kept.clear();
        return JpegScanResult::kMalformed;
    }
    if (in.Failed()) return JpegScanResult::kMalformed;
    if (endRemembered) return finish(previousCount);
    kept.clear();
    return endsInMarker ? JpegScanResult::kEndsInMarker : JpegScanResult::kMalformed;
}
