#include "crypto/stream/chunk_pipeline.h"

#include <new>
#include <system_error>

#include "common/boundary/boundary_guard.h"

namespace {

constexpr uint64_t kThreadedMinimum = 1 << 20; // shorter streams are not worth two threads
constexpr size_t kThreadedChunk = 256 * 1024;  // few system calls per megabyte
constexpr size_t kPlainChunk = 32 * 1024;

} // namespace

ChunkPipeline::ChunkPipeline(AesStreamSource& source, AesStreamSink& sink, uint64_t expectedBytes)
    : source_(source), sink_(sink) {
    threaded_ = expectedBytes >= kThreadedMinimum;
    chunkSize_ = threaded_ ? kThreadedChunk : kPlainChunk;
    chunkCount_ = threaded_ ? kMaxChunks : 1;
    memory_.reset(new (std::nothrow) uint8_t[chunkCount_ * (kHeadroom + chunkSize_)]);
    uint8_t* base = memory_.get();
    if (base == nullptr) {
        threaded_ = false;
        chunkSize_ = kSmallChunk;
        chunkCount_ = 1;
        base = small_;
    }
    for (size_t i = 0; i < chunkCount_; ++i) {
        chunks_[i].data = base + i * (kHeadroom + chunkSize_) + kHeadroom;
        free_.push_back(&chunks_[i]);
    }
    if (threaded_) threaded_ = StartThreads();
}

ChunkPipeline::~ChunkPipeline() { Stop(); }

bool ChunkPipeline::StartThreads() {
    // The writer first: it takes nothing from the source, so when the reader cannot be started
    // no byte has been read ahead and the calling thread goes on from where the source stands.
    try {
        writer_ = std::thread(&ChunkPipeline::WriterLoop, this);
        reader_ = std::thread(&ChunkPipeline::ReaderLoop, this);
        return true;
    } catch (const std::system_error&) {
    }
    // Without both threads the calling thread does the traffic: take back what has started.
    {
        GateLock lock(gate_);
        stopping_ = true;
        Changed();
    }
    if (writer_.joinable()) writer_.join();
    stopping_ = false;
    free_.clear();
    read_.clear();
    for (size_t i = 0; i < chunkCount_; ++i) free_.push_back(&chunks_[i]);
    return false;
}

template <class Ready>
void ChunkPipeline::WaitFor(Ready ready) {
    while (!ready()) {
        ++waiters_;
        gate_.Wait();
        --waiters_;
    }
}

void ChunkPipeline::Changed() {
    if (waiters_ > 0) gate_.WakeAll();
}

// The reading and writing run on the pipeline's threads: a source or sink that fails with an
// exception counts as a failed read or write, which the stream reports, rather than ending the
// process.
bool ChunkPipeline::ReadInto(Chunk* chunk) {
    const int64_t got = GuardBoundary<int64_t>([this, chunk] { return source_.Read(chunk->data, chunkSize_); }, -1);
    chunk->failed = got < 0;
    chunk->length = got < 0 ? 0 : static_cast<size_t>(got);
    return got > 0;
}

bool ChunkPipeline::WriteOut(const uint8_t* from, size_t length) {
    if (writeFailed_.load()) return false;
    if (GuardBoundary<uint64_t>([this, from, length] { return sink_.WriteLarge(from, length); }, 0) == length) {
        return true;
    }
    writeFailed_.store(true);
    return false;
}

void ChunkPipeline::ReaderLoop() {
    GateLock lock(gate_);
    for (;;) {
        WaitFor([this] { return stopping_ || !free_.empty(); });
        if (stopping_) return;
        Chunk* chunk = free_.front();
        free_.pop_front();
        gate_.Unlock();
        const bool more = ReadInto(chunk);
        gate_.Lock();
        read_.push_back(chunk);
        Changed();
        if (!more) return;
    }
}

void ChunkPipeline::WriterLoop() {
    GateLock lock(gate_);
    for (;;) {
        WaitFor([this] { return stopping_ || !writes_.empty(); });
        if (stopping_) return;
        const WriteItem item = writes_.front();
        writes_.pop_front();
        writing_ = true;
        gate_.Unlock();
        WriteOut(item.from, item.length);
        gate_.Lock();
        writing_ = false;
        free_.push_back(item.chunk);
        Changed();
    }
}

ChunkPipeline::Chunk* ChunkPipeline::TakeRead() {
    if (!threaded_) {
        Chunk* chunk = free_.front();
        free_.pop_front();
        ReadInto(chunk);
        return chunk;
    }
    GateLock lock(gate_);
    WaitFor([this] { return !read_.empty(); });
    Chunk* chunk = read_.front();
    read_.pop_front();
    return chunk;
}

void ChunkPipeline::Write(Chunk* chunk, const uint8_t* from, size_t length) {
    if (!threaded_) {
        WriteOut(from, length);
        free_.push_back(chunk);
        return;
    }
    GateLock lock(gate_);
    writes_.push_back({chunk, from, length});
    Changed();
}

void ChunkPipeline::Release(Chunk* chunk) {
    if (!threaded_) {
        free_.push_back(chunk);
        return;
    }
    GateLock lock(gate_);
    free_.push_back(chunk);
    Changed();
}

bool ChunkPipeline::WaitWrites() {
    if (threaded_) {
        GateLock lock(gate_);
        WaitFor([this] { return writes_.empty() && !writing_; });
    }
    return !writeFailed_.load();
}

void ChunkPipeline::Stop() {
    if (!threaded_) return;
    {
        GateLock lock(gate_);
        stopping_ = true;
        Changed();
    }
    // A thread inside a read or write finishes that call first: file calls always return.
    reader_.join();
    writer_.join();
    threaded_ = false;
    writes_.clear();
    read_.clear();
}
