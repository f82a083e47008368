#include "crypto/codec/image_codec_operation.h"

#include <memory>

#include "crypto/container/container_header.h"
#include "crypto/io/system_file.h"
#include "crypto/stream/aes_stream.h"

// Neither the header's version nor its records are covered by an integrity code: one changed byte
// can make an AES container look like an XOR one, whose decode would "succeed" with wrong bytes.
// Every AES container keeps its stream in the file's last L bytes; the XOR forms keep filler or
// key-stream bytes there, which match the salt-masked head by chance about once in 1.4 billion.

bool EndsInAesStream(const char* path, const CBaseHeader& header) {
    constexpr uint32_t kHeadSize = 5;
    const uint64_t length = header.GetDataLength();
    if (path == nullptr || *path == '\0' || length < kHeadSize) return false;
    std::unique_ptr<SystemFile> file = SystemFile::OpenRead(path);
    int64_t size = 0;
    if (!file || !file->GetSize(&size) || size < 0 || static_cast<uint64_t>(size) < length) return false;
    uint8_t head[kHeadSize];
    uint32_t got = 0;
    if (!file->Seek(size - static_cast<int64_t>(length), SeekOrigin::Begin) || !file->Read(head, kHeadSize, &got) ||
        got != kHeadSize) {
        return false;
    }
    return IsAesStreamHead(head, header.GetSalt());
}
