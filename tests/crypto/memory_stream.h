#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/io/file_stream.h"

// A file held in memory for the tests of the buffered reader and writer and the codec: it keeps
// a log of the system calls made on it and fails or shortens the calls it is told to.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    int64_t position = 0;
    FileTime times[3] = {0, 0, 0};
    // 1-based numbers of the Read or Write calls that fail, or write only half of their bytes.
    int failRead = 0, failWrite = 0, shortWrite = 0;
    bool failSeek = false, failClose = false;
    // Log of the calls: lengths asked for, in order.
    std::vector<uint32_t> reads, writes;
    std::vector<char> calls; // 'r', 'w', 's' (seek), 't' (set times), 'c' (close)
    bool closed = false;
};

class MemoryStream : public FileStream {
public:
    explicit MemoryStream(std::shared_ptr<MemoryFile> file) : f_(std::move(file)) {}

    bool Read(void* buffer, uint32_t length, uint32_t* done) override {
        f_->reads.push_back(length);
        f_->calls.push_back('r');
        *done = 0;
        if (static_cast<int>(f_->reads.size()) == f_->failRead) return false;
        const int64_t size = static_cast<int64_t>(f_->bytes.size());
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(length, size - f_->position));
        if (n > 0) std::memcpy(buffer, f_->bytes.data() + f_->position, static_cast<size_t>(n));
        f_->position += n;
        *done = static_cast<uint32_t>(n);
        return true;
    }

    bool Write(const void* buffer, uint32_t length, uint32_t* done) override {
        f_->writes.push_back(length);
        f_->calls.push_back('w');
        *done = 0;
        const int call = static_cast<int>(f_->writes.size());
        if (call == f_->failWrite) return false;
        const uint32_t n = call == f_->shortWrite ? length / 2 : length;
        const size_t end = static_cast<size_t>(f_->position) + n;
        if (f_->bytes.size() < end) f_->bytes.resize(end);
        if (n > 0) std::memcpy(f_->bytes.data() + f_->position, buffer, n);
        f_->position += n;
        *done = n;
        return true;
    }

    bool Seek(int64_t distance, SeekOrigin origin) override {
        f_->calls.push_back('s');
        const int64_t target = (origin == SeekOrigin::Begin ? 0 : f_->position) + distance;
        if (f_->failSeek || target < 0) return false;
        f_->position = target;
        return true;
    }

    bool GetSize(int64_t* size) override {
        *size = static_cast<int64_t>(f_->bytes.size());
        return true;
    }

    bool GetTimes(FileTime* c, FileTime* a, FileTime* w) override {
        *c = f_->times[0];
        *a = f_->times[1];
        *w = f_->times[2];
        return true;
    }

    bool SetTimes(FileTime c, FileTime a, FileTime w) override {
        f_->calls.push_back('t');
        f_->times[0] = c;
        f_->times[1] = a;
        f_->times[2] = w;
        return true;
    }

    bool Close() override {
        if (f_->closed) return true;
        f_->calls.push_back('c');
        f_->closed = true;
        return !f_->failClose;
    }

private:
    std::shared_ptr<MemoryFile> f_;
};

inline std::unique_ptr<FileStream> StreamOver(const std::shared_ptr<MemoryFile>& file) {
    return std::make_unique<MemoryStream>(file);
}

inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = static_cast<uint8_t>(x >> 16);
    }
    return v;
}
