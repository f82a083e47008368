/*
 * Serves bytes from a block that is refilled from the file once it is used up. ReadByte and Read
 * draw on the same block and the same count of unread bytes, so calls to them can be mixed. Close
 * drops the stream, after which an attempted refill counts as a failed read.
 */
#include "crypto/io/buffered_file_reader.h"

#include <cstring>

CBufferedFileReader::CBufferedFileReader(std::unique_ptr<FileStream> file) : file_(std::move(file)) {
    // A stream that cannot give its times leaves all three at zero instead of a partial set.
    if (file_ && !file_->GetTimes(&creation_, &lastAccess_, &lastWrite_)) {
        creation_ = lastAccess_ = lastWrite_ = 0;
    }
}

CBufferedFileReader::~CBufferedFileReader() { Close(); }

void CBufferedFileReader::Close() {
    if (file_) file_->Close();
    file_.reset();
}

bool CBufferedFileReader::FillBlock() {
    // Emptied before the read, so that a failure leaves no old bytes to hand out again.
    unread_ = blockLength_ = 0;
    uint32_t got = 0;
    if (!file_ || !file_->Read(block_, kBlockSize, &got)) {
        failed_ = true;
        endOfFile_ = true;
        return false;
    }
    blockLength_ = unread_ = got;
    // A short block means the file has nothing beyond it.
    if (got < kBlockSize) endOfFile_ = true;
    return true;
}

uint8_t CBufferedFileReader::ReadByte() {
    if (unread_ == 0) {
        if (endOfFile_ || !FillBlock() || unread_ == 0) return 0;
    }
    // With 100 bytes loaded and 30 unread this returns index 70 and leaves 29 unread.
    return block_[blockLength_ - unread_--];
}

int64_t CBufferedFileReader::Read(void* buffer, size_t size, size_t count) {
    if (failed_) return -1;
    const uint64_t wanted = uint64_t{size} * count;
    // Unsigned multiplication wraps silently; dividing back reveals a product that did not fit.
    if (size != 0 && wanted / size != count) return -1; // the request cannot even be expressed
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t stored = 0;
    while (stored < wanted) {
        if (unread_ == 0) {
            if (endOfFile_) break;
            if (!FillBlock()) return -1;
            // A file whose size is a multiple of the block size ends with an empty read, which is
            // no failure.
            if (unread_ == 0) break;
        }
        const uint32_t take = static_cast<uint32_t>(wanted - stored < unread_ ? wanted - stored : unread_);
        std::memcpy(out + stored, block_ + (blockLength_ - unread_), take);
        unread_ -= take;
        stored += take;
    }
    return static_cast<int64_t>(stored);
}

bool CBufferedFileReader::SeekRelative(int64_t distance) {
    if (!file_) return false;
    // The system's position is behind the unread bytes of the block: count from the next byte due.
    if (!file_->Seek(distance - static_cast<int64_t>(unread_), SeekOrigin::Current)) return false;
    seekDistance_ = distance;
    unread_ = blockLength_ = 0;
    // Moving back can bring bytes within reach again, so the next read has to ask the file.
    endOfFile_ = false;
    return true;
}

int64_t CBufferedFileReader::GetSize() {
    int64_t size = 0;
    if (!file_ || !file_->GetSize(&size)) return 0;
    return size - seekDistance_;
}
