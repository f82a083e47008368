#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>

#include "crypto/stream/aes_stream.h"
#include "crypto/stream/sync_gate.h"

// Moves a stream's data in large chunks between its source, the calling thread and its sink.
// For long streams a reader thread fills chunks ahead and a writer thread writes finished ones
// behind, so that the file traffic overlaps the cipher work of the calling thread; short streams
// (or a system that refuses the threads) do each read and write on the calling thread instead.
// Chunks keep their order. The source belongs to the reader and the sink to the writer until
// Stop returns.
class ChunkPipeline {
public:
    // Bytes in front of each chunk's data that the caller may use to join bytes held back from
    // the chunk before.
    static constexpr size_t kHeadroom = 128;

    struct Chunk {
        uint8_t* data = nullptr; // kHeadroom usable bytes lie in front of it
        size_t length = 0;       // bytes read; less than ChunkSize() only at the end of the source
        bool failed = false;     // the read failed
    };

    // `expectedBytes`: about how many bytes will pass; long streams get the threads.
    ChunkPipeline(AesStreamSource& source, AesStreamSink& sink, uint64_t expectedBytes);
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    // A multiple of 64 bytes.
    size_t ChunkSize() const { return chunkSize_; }

    // The next chunk in source order; the caller owns it until it passes it to Write or Release.
    // After an empty or failed chunk nothing more is read: do not ask again.
    Chunk* TakeRead();
    // Queues [from, from + length) of the chunk (from may start in its headroom) for the sink's
    // large write; the chunk goes back to the reader once written.
    void Write(Chunk* chunk, const uint8_t* from, size_t length);
    void Release(Chunk* chunk);
    // A write has fallen short; no later one is made.
    bool WriteFailed() const { return writeFailed_.load(); }
    // Waits until every queued write is done; false when one fell short.
    bool WaitWrites();
    // Drops what was read ahead and not taken, and ends both threads. The source and the sink
    // are the caller's again.
    void Stop();

private:
    static constexpr size_t kMaxChunks = 4;     // read ahead, in work, being written, spare
    static constexpr size_t kSmallChunk = 4096; // when no memory can be had for larger ones

    bool StartThreads();
    void ReaderLoop();
    void WriterLoop();
    // One read into the chunk; true when more may follow.
    bool ReadInto(Chunk* chunk);
    bool WriteOut(const uint8_t* from, size_t length);
    // With the gate locked: waits until `ready` holds.
    template <class Ready>
    void WaitFor(Ready ready);
    // With the gate locked: wakes the threads that wait.
    void Changed();

    AesStreamSource& source_;
    AesStreamSink& sink_;
    size_t chunkSize_ = 0;
    std::unique_ptr<uint8_t[]> memory_;
    uint8_t small_[kHeadroom + kSmallChunk];
    Chunk chunks_[kMaxChunks];
    size_t chunkCount_ = 0;
    bool threaded_ = false;
    std::atomic<bool> writeFailed_{false};

    struct WriteItem {
        Chunk* chunk;
        const uint8_t* from;
        size_t length;
    };
    // Shared with the threads, under gate_.
    SyncGate gate_;
    int waiters_ = 0;
    std::deque<Chunk*> free_, read_;
    std::deque<WriteItem> writes_;
    bool writing_ = false; // the writer is inside a write
    bool stopping_ = false;
    std::thread reader_, writer_;
};
