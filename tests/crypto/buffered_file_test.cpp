/*
 * Checks that a buffered reader and a buffered writer, both working in 8192-byte blocks, move
 * exactly the right bytes and report failures. A test typically builds an in-memory file, hands a
 * stream over it to the object under test, drives that object, and then compares the file's bytes
 * and its logs of system reads, writes and calls. The writer is filled by running writes, by
 * position, or by direct writes that first flush what is pending; a closing step then writes the
 * remainder. Failures are injected by the 1-based number of the system call, with 0 meaning none,
 * and once one happens the later operations tried here report failure too.
 */
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/buffered_file_writer.h"

#include <gtest/gtest.h>

#include "tests/crypto/memory_stream.h"

namespace {

// Must equal the block size the reader and writer use internally, since the expected system call
// sizes and counts below are computed from it.
constexpr uint32_t kBlock = 8192;

// Shared ownership lets a test keep inspecting the file's bytes and logs after a stream over it
// has gone to a reader.
std::shared_ptr<MemoryFile> FileOf(size_t size) {
    auto f = std::make_shared<MemoryFile>();
    f->bytes = Pattern(size);
    return f;
}

// Reads the whole file in pieces of `piece` bytes; returns what arrived and the piece counts.
std::vector<uint8_t> ReadAll(CBufferedFileReader& reader, size_t piece, std::vector<int64_t>* counts = nullptr) {
    std::vector<uint8_t> out, buf(piece);
    for (;;) {
        const int64_t n = reader.Read(buf.data(), 1, piece);
        // Recorded before the break, so the terminating result is counted as well.
        if (counts) counts->push_back(n);
        if (n <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

TEST(BufferedFileReader, ExactlyOneBlockIn16BytePieces) {
    auto f = FileOf(kBlock);
    CBufferedFileReader reader(StreamOver(f));
    std::vector<int64_t> counts;
    EXPECT_EQ(ReadAll(reader, 16, &counts), f->bytes);
    // 8192 / 16 gives 512 full pieces, and one more call returns 0. A file of exactly one block is
    // the edge case: the full block doesn't reveal the end, so that last call has to find it.
    ASSERT_EQ(counts.size(), 513u);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 16), 512);
    EXPECT_EQ(counts.back(), 0);
    EXPECT_TRUE(reader.IsEndOfFile());
    EXPECT_FALSE(reader.HasFailed());
}

TEST(BufferedFileReader, ReadsExactlyTheFilesBytesInBlockSizedSystemReads) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{8191}, size_t{8193}, size_t{16384}, size_t{20000}}) {
        SCOPED_TRACE(size);
        for (size_t piece : {size_t{1}, size_t{16}, size_t{5000}, size_t{9000}}) {
            auto f = FileOf(size);
            CBufferedFileReader reader(StreamOver(f));
            EXPECT_EQ(ReadAll(reader, piece), f->bytes);
            // Whatever the caller's piece size, the stream is asked for whole blocks, even for a
            // 9000-byte piece that spans two of them.
            for (uint32_t asked : f->reads) EXPECT_EQ(asked, kBlock);
            // For 20000 bytes this is 3 reads: 8192, 8192 and 3616. For 16384 it is also 3, the
            // third one returning nothing.
            EXPECT_EQ(f->reads.size(), size / kBlock + 1); // the last block is short or empty
        }
    }
}

TEST(BufferedFileReader, ReadByteAndEndOfFile) {
    auto f = FileOf(3);
    CBufferedFileReader reader(StreamOver(f));
    // The flag comes from reading, not from the file size, so it is still clear before the first
    // block is fetched.
    EXPECT_FALSE(reader.IsEndOfFile());
    EXPECT_EQ(reader.ReadByte(), f->bytes[0]);
    // The first (short) block holds the whole file: the flag is set while bytes remain unread.
    EXPECT_TRUE(reader.IsEndOfFile());
    EXPECT_EQ(reader.ReadByte(), f->bytes[1]);
    EXPECT_EQ(reader.ReadByte(), f->bytes[2]);
    // Past the end ReadByte returns 0, which looks the same as a stored zero byte.
    EXPECT_EQ(reader.ReadByte(), 0);
    EXPECT_EQ(reader.Read(nullptr, 1, 0), 0);
    uint8_t b;
    EXPECT_EQ(reader.Read(&b, 1, 1), 0);
    // Once a short block has been seen, the further requests at the end are answered without
    // another system read.
    EXPECT_EQ(f->reads.size(), 1u);

    auto empty = FileOf(0);
    CBufferedFileReader r2(StreamOver(empty));
    EXPECT_EQ(r2.ReadByte(), 0);
    EXPECT_TRUE(r2.IsEndOfFile());
    EXPECT_FALSE(r2.HasFailed());
}

TEST(BufferedFileReader, SizeTimesAndCountedRequests) {
    auto f = FileOf(100);
    f->times[0] = 1111;
    f->times[1] = 2222;
    f->times[2] = 3333;
    CBufferedFileReader reader(StreamOver(f));
    f->times[2] = 9999; // taken at construction, not later
    EXPECT_EQ(reader.GetCreationTime(), 1111u);
    EXPECT_EQ(reader.GetLastAccessTime(), 2222u);
    EXPECT_EQ(reader.GetLastWriteTime(), 3333u);
    EXPECT_EQ(reader.GetSize(), 100);
    std::vector<uint8_t> buf(100);
    EXPECT_EQ(reader.Read(buf.data(), 16, 4), 64); // size x count bytes
    // Only 100 - 64 = 36 bytes remain, so the result is a byte count that need not be a multiple
    // of the item size.
    EXPECT_EQ(reader.Read(buf.data(), 16, 4), 36);
}

TEST(BufferedFileReader, FailedBlockReadIsReported) {
    // The second system read fails: the first block arrives, then -1 on this and every later call.
    auto f = FileOf(3 * kBlock);
    f->failRead = 2;
    CBufferedFileReader reader(StreamOver(f));
    std::vector<uint8_t> buf(kBlock);
    // A request that ends exactly at the block edge doesn't fetch the next block, so the injected
    // failure stays hidden until the following call.
    EXPECT_EQ(reader.Read(buf.data(), 1, kBlock), kBlock);
    EXPECT_EQ(reader.Read(buf.data(), 1, 16), -1);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(reader.Read(buf.data(), 1, 16), -1);

    auto g = FileOf(10);
    g->failRead = 1;
    CBufferedFileReader byBytes(StreamOver(g));
    // ReadByte has no error value of its own: a failed read gives 0 just as the end does, and only
    // HasFailed separates the two.
    EXPECT_EQ(byBytes.ReadByte(), 0);
    EXPECT_TRUE(byBytes.IsEndOfFile()); // byte loops end
    EXPECT_TRUE(byBytes.HasFailed());
}

TEST(BufferedFileReader, SeeksAcrossBlockEdges) {
    const size_t size = 5 * kBlock + 300;
    // The cases land on both sides of block edges: 8191 + 1 stops at the first byte of the second
    // block, 8197 - 10 goes back to 8187 in the first, and 16384 - 8193 gives 8191, its last byte.
    // The cast to int64_t comes before the minus sign because negating the unsigned kBlock would
    // wrap to a large positive distance.
    struct Case { int64_t readFirst; int64_t distance; } cases[] = {
        {0, 0}, {0, 100}, {0, kBlock}, {0, 3 * kBlock + 17}, // before the first read, as the decoder does
        {100, 8200}, {kBlock - 1, 1}, {kBlock + 5, -10}, {2 * kBlock, -int64_t{kBlock} - 1},
        {50, static_cast<int64_t>(size) - 50}, // to the very end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.readFirst << " then " << c.distance);
        auto f = FileOf(size);
        CBufferedFileReader reader(StreamOver(f));
        // The extra byte keeps the buffer non-empty when nothing is read first.
        std::vector<uint8_t> head(static_cast<size_t>(c.readFirst) + 1);
        ASSERT_EQ(reader.Read(head.data(), 1, static_cast<size_t>(c.readFirst)), c.readFirst);
        ASSERT_TRUE(reader.SeekRelative(c.distance));
        // After a seek GetSize shrinks by the distance moved, regardless of how much was read
        // before. A backward move makes it grow: 41260 becomes 41270 after a seek of -10.
        EXPECT_EQ(reader.GetSize(), static_cast<int64_t>(size) - c.distance);
        const size_t from = static_cast<size_t>(c.readFirst + c.distance);
        EXPECT_EQ(ReadAll(reader, 777), std::vector<uint8_t>(f->bytes.begin() + from, f->bytes.end()));
    }
}

TEST(BufferedFileReader, RefusedSeekIsReported) {
    auto f = FileOf(10);
    CBufferedFileReader reader(StreamOver(f));
    EXPECT_FALSE(reader.SeekRelative(-1));
    EXPECT_EQ(reader.GetSize(), 10); // a refused move is not remembered
    EXPECT_EQ(reader.ReadByte(), f->bytes[0]);
}

// ---- writer

TEST(BufferedFileWriter, RunningWriteProducesExactlyTheBytes) {
    for (size_t size : {size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{2 * 8192}, size_t{30000}}) {
        SCOPED_TRACE(size);
        for (size_t piece : {size_t{1}, size_t{16}, size_t{9000}}) {
            auto f = std::make_shared<MemoryFile>();
            const std::vector<uint8_t> data = Pattern(size, 7);
            {
                CBufferedFileWriter writer(StreamOver(f));
                for (size_t at = 0; at < size; at += piece) {
                    const size_t n = std::min(piece, size - at);
                    ASSERT_EQ(writer.Write(data.data() + at, 1, n), n);
                }
                EXPECT_TRUE(writer.Close());
            }
            EXPECT_EQ(f->bytes, data);
            for (size_t i = 0; i + 1 < f->writes.size(); ++i) EXPECT_EQ(f->writes[i], kBlock);
            // The last write carries the remainder: 8193 bytes give writes of 8192 and 1. An exact
            // multiple such as 16384 ends with a full block and no empty write after it.
            EXPECT_EQ(f->writes.back(), size % kBlock == 0 ? kBlock : size % kBlock);
        }
    }
}

TEST(BufferedFileWriter, PositionsCrossWindowEdges) {
    for (size_t size : {size_t{1}, size_t{8192}, size_t{8193}, size_t{3 * 8192 + 1}}) {
        SCOPED_TRACE(size);
        auto f = std::make_shared<MemoryFile>();
        const std::vector<uint8_t> data = Pattern(size, 3);
        CBufferedFileWriter writer(StreamOver(f));
        // GetByteAt returns the place to store the byte, so the caller fills it after the call.
        // Moving on to position 8192 is what writes out the full window before it, and Finish then
        // writes the partly filled one.
        for (size_t i = 0; i < size; ++i) *writer.GetByteAt(i) = data[i];
        EXPECT_TRUE(writer.Finish());
        EXPECT_EQ(f->bytes, data);
    }
}

TEST(BufferedFileWriter, ContainerSequenceOfRuns) {
    // Headers written directly, filler at positions, then the running write of the payload.
    auto f = std::make_shared<MemoryFile>();
    const std::vector<uint8_t> head = Pattern(54, 1), header = Pattern(107, 2);
    const std::vector<uint8_t> filler = Pattern(9000, 3), payload = Pattern(8193, 4);
    {
        CBufferedFileWriter writer(StreamOver(f));
        EXPECT_EQ(writer.WriteDirect(head.data(), 54), 54u);
        EXPECT_EQ(writer.WriteDirect(header.data(), 107), 107u);
        // Positions count from the start of this run, not of the file: index 0 here lands at file
        // offset 161, after the two direct writes.
        for (size_t i = 0; i < filler.size(); ++i) *writer.GetByteAt(i) = filler[i];
        // Ends the run by position and writes its last 9000 - 8192 = 808 bytes, so the payload
        // starts in a fresh window.
        EXPECT_TRUE(writer.Flush());
        EXPECT_EQ(writer.Write(payload.data(), 1, payload.size()), payload.size());
        EXPECT_TRUE(writer.Close());
    }
    std::vector<uint8_t> expected = head;
    for (const auto* part : {&header, &filler, &payload}) expected.insert(expected.end(), part->begin(), part->end());
    EXPECT_EQ(f->bytes, expected);
    EXPECT_EQ(f->writes, (std::vector<uint32_t>{54, 107, 8192, 808, 8192, 1}));
}

TEST(BufferedFileWriter, FinishWritesOnceAndNothingWhenEmpty) {
    auto f = std::make_shared<MemoryFile>();
    CBufferedFileWriter writer(StreamOver(f));
    // With nothing stored, Finish succeeds without a system write, whereas Flush below returns
    // false in the same state.
    EXPECT_TRUE(writer.Finish());
    EXPECT_TRUE(f->writes.empty());
    EXPECT_FALSE(writer.Flush()); // nothing pending

    auto g = std::make_shared<MemoryFile>();
    CBufferedFileWriter w2(StreamOver(g));
    const uint8_t b[3] = {1, 2, 3};
    w2.Write(b, 1, 3);
    EXPECT_TRUE(w2.Finish());
    // Repeating Finish, or closing after it, must not write the three bytes again.
    EXPECT_TRUE(w2.Finish());
    EXPECT_TRUE(w2.Close());
    EXPECT_EQ(g->writes, (std::vector<uint32_t>{3}));
    EXPECT_EQ(g->calls.back(), 'c');
}

// Every kind of failed system write reaches the caller, the final one included.
TEST(BufferedFileWriter, FailedAndShortWritesAreReported) {
    const std::vector<uint8_t> data = Pattern(2 * kBlock + 100, 5);
    // The 16484 bytes take writes of 8192, 8192 and 100. `stored` counts bytes accepted into the
    // window, not bytes that reached the file: a failing first write still gives 8192, and a
    // failing third write gives the full size because those last 100 bytes are only buffered when
    // Write returns. That is why the result of Close has to be checked as well.
    struct Case {
        const char* name;
        int failWrite, shortWrite;
        uint64_t stored; // what Write reports for the whole data
    } cases[] = {
        {"first window write fails", 1, 0, kBlock},
        {"second window write short", 0, 2, 2 * kBlock},
        {"final write fails", 3, 0, data.size()},
        {"final write short", 0, 3, data.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = std::make_shared<MemoryFile>();
        f->failWrite = c.failWrite;
        f->shortWrite = c.shortWrite;
        CBufferedFileWriter writer(StreamOver(f));
        EXPECT_EQ(writer.Write(data.data(), 1, data.size()), c.stored);
        EXPECT_FALSE(writer.Close());
        EXPECT_TRUE(writer.HasFailed());
    }
}

TEST(BufferedFileWriter, FailureInsidePositionsShowsAtFlush) {
    auto f = std::make_shared<MemoryFile>();
    f->failWrite = 1; // the whole-window write GetByteAt makes at position 8192
    CBufferedFileWriter writer(StreamOver(f));
    // GetByteAt can't report an error, so its pointer must stay writable after the failed write:
    // positions 8192 to 8201 are still stored through it.
    for (uint64_t i = 0; i < kBlock + 10; ++i) *writer.GetByteAt(i) = 1;
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(writer.WriteDirect("x", 1), 0u);
    const uint8_t b = 0;
    EXPECT_EQ(writer.Write(&b, 1, 1), 0u); // nothing more is stored once a write failed
    EXPECT_FALSE(writer.Finish());
}

TEST(BufferedFileWriter, DirectWriteFailures) {
    auto f = std::make_shared<MemoryFile>();
    f->shortWrite = 1;
    CBufferedFileWriter writer(StreamOver(f));
    EXPECT_EQ(writer.WriteDirect("0123456789", 10), 5u); // short: the count written
    EXPECT_FALSE(writer.Close());

    auto g = std::make_shared<MemoryFile>();
    g->failWrite = 2; // the flush before the direct write succeeds, the direct write fails
    CBufferedFileWriter w2(StreamOver(g));
    *w2.GetByteAt(0) = 'a';
    // The pending 'a' goes out first as write 1 to keep the bytes in order, then the direct write
    // is number 2 and fails with nothing written.
    EXPECT_EQ(w2.WriteDirect("bc", 2), 0u);
    EXPECT_EQ(g->bytes, (std::vector<uint8_t>{'a'}));
    // Nothing is pending any more, yet Finish still returns false because the earlier failure is
    // remembered.
    EXPECT_FALSE(w2.Finish());

    auto h = std::make_shared<MemoryFile>();
    h->failClose = true;
    CBufferedFileWriter w3(StreamOver(h));
    // A failing close is reported even when no data was ever written.
    EXPECT_FALSE(w3.Close());
}

TEST(BufferedFileWriter, TimesAreSetAfterTheFinalWrite) {
    auto f = std::make_shared<MemoryFile>();
    CBufferedFileWriter writer(StreamOver(f));
    const std::vector<uint8_t> data = Pattern(100);
    writer.Write(data.data(), 1, data.size());
    // SetFileTimes writes the buffered bytes itself before setting the times, which is why the
    // call log shows 'w' and then 't'.
    EXPECT_TRUE(writer.SetFileTimes(1, 2, 3));
    EXPECT_EQ(f->calls, (std::vector<char>{'w', 't'}));
    EXPECT_EQ(f->bytes, data);
    EXPECT_EQ(f->times[2], 3u);
    // A byte stored after the final write would change the times and is reported as lost.
    EXPECT_EQ(writer.Write(data.data(), 1, 1), 0u);
    EXPECT_FALSE(writer.Close());

    auto g = std::make_shared<MemoryFile>();
    g->failWrite = 1;
    CBufferedFileWriter w2(StreamOver(g));
    w2.Write(data.data(), 1, 10);
    EXPECT_FALSE(w2.SetFileTimes(1, 2, 3));
    // When that final write fails, the times are not set at all.
    EXPECT_EQ(std::count(g->calls.begin(), g->calls.end(), 't'), 0);
}

} // namespace
