/*
 * Gathers bytes in one window and writes it out when a position enters the next window, or when
 * the run or the writer ends. Write goes through GetByteAt for its window changes, so both keep
 * the same state: index_ is the last byte in use, and the pending length is index_ plus one. Once
 * set, failed_ stays set, so a late call still reports an early loss.
 */
#include "crypto/io/buffered_file_writer.h"

#include <cstring>

CBufferedFileWriter::CBufferedFileWriter(std::unique_ptr<FileStream> file) : file_(std::move(file)) {}

CBufferedFileWriter::~CBufferedFileWriter() { Close(); }

bool CBufferedFileWriter::WriteOut(const void* bytes, uint32_t length, uint32_t* written) {
    uint32_t done = 0;
    const bool ok = file_ && file_->Write(bytes, length, &done);
    if (written != nullptr) *written = ok ? done : 0;
    if (!ok || done != length) failed_ = true;
    return !failed_;
}

uint8_t* CBufferedFileWriter::GetByteAt(uint64_t position) {
    if (finished_) {
        failed_ = true;
        // The caller stores through the pointer without a test, so it gets a spare byte rather
        // than null.
        return &discard_;
    }
    const uint64_t index = position % kWindowSize;
    // Position 8192 maps to index 0 and first sends out bytes 0 to 8191; position 0 begins a run
    // and writes nothing.
    if (position != 0 && index == 0 && pending_) WriteOut(window_, kWindowSize);
    index_ = index;
    pending_ = true;
    return &window_[index];
}

uint64_t CBufferedFileWriter::Write(const void* bytes, size_t size, size_t count) {
    const uint64_t wanted = uint64_t{size} * count;
    if (size != 0 && wanted / size != count) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    uint64_t stored = 0;
    while (stored < wanted && !failed_) {
        uint8_t* at = GetByteAt(counter_);
        if (failed_) break;
        const uint64_t room = kWindowSize - index_;
        const uint64_t take = wanted - stored < room ? wanted - stored : room;
        std::memcpy(at, in + stored, static_cast<size_t>(take));
        // GetByteAt already counted the first byte: 5 bytes from index 0 leave index_ at 4, and
        // Flush then writes 5.
        index_ += take - 1;
        counter_ += take;
        stored += take;
    }
    return stored;
}

bool CBufferedFileWriter::Flush() {
    const bool had = pending_;
    if (pending_) WriteOut(window_, static_cast<uint32_t>(index_ + 1));
    pending_ = false;
    index_ = 0;
    counter_ = 0;
    return had && !failed_;
}

uint32_t CBufferedFileWriter::WriteDirect(const void* buffer, uint32_t length) {
    Flush();
    // Flush also returns false when nothing was pending, so the outcome is taken from failed_
    // instead.
    if (failed_ || finished_) {
        failed_ = true;
        return 0;
    }
    uint32_t written = 0;
    WriteOut(buffer, length, &written);
    return written;
}

bool CBufferedFileWriter::Finish() {
    if (!finished_ && pending_) WriteOut(window_, static_cast<uint32_t>(index_ + 1));
    finished_ = true;
    pending_ = false;
    return !failed_;
}

bool CBufferedFileWriter::Close() {
    bool ok = Finish();
    // The close stands before ok in the expression, so it is made even after a failed write.
    if (file_) ok = file_->Close() && ok;
    file_.reset();
    return ok;
}

bool CBufferedFileWriter::SetFileTimes(FileTime creation, FileTime lastAccess, FileTime lastWrite) {
    if (!file_) return false;
    if (!Finish()) return false;
    return file_->SetTimes(creation, lastAccess, lastWrite);
}
