/*
 * Runs the buffered reader and writer on real files of the system, with SystemFile as the layer
 * between them. A file is handed over by unique_ptr, so the reader or writer owns it from then on
 * and must be closed or destroyed before the path is opened again or removed. The tests follow
 * data out and back, check that a refusal by the system comes back through the buffering layer,
 * and check that a timestamp outlasts the flush.
 */
#include "crypto/io/system_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_reader.h"
#include "crypto/io/buffered_file_writer.h"
#include "tests/crypto/bitmap_fixture.h"
#include "tests/crypto/memory_stream.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace {

// The running test's name is part of the path, so tests of this suite do not share a file. The
// path is relative to the working directory.
std::string TestPath(const char* suffix) {
    return std::string("sysfile_") + testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
}

// A handle of the system on which only writing is allowed.
std::unique_ptr<SystemFile> OpenWriteOnly(const std::string& path) {
#ifdef _WIN32
    // OPEN_ALWAYS creates a missing file but keeps the content of an existing one, as O_CREAT
    // without O_TRUNC does in the other branch.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<SystemFile>(h);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<SystemFile>(fd);
#endif
}

TEST(SystemFile, BufferedRoundTripThroughTheSystem) {
    // 24581 bytes: three stretches of 8192 and five bytes more, so the data does not end on a
    // round boundary.
    const std::string p = TestPath(".bin");
    const std::vector<uint8_t> data = Pattern(3 * 8192 + 5, 9);
    {
        std::unique_ptr<SystemFile> f = SystemFile::Create(p.c_str());
        ASSERT_TRUE(f);
        CBufferedFileWriter writer(std::move(f));
        EXPECT_EQ(writer.Write(data.data(), 1, data.size()), data.size());
        EXPECT_TRUE(writer.Close());
    }
    EXPECT_EQ(ReadFileBytes(p), data);
    std::unique_ptr<SystemFile> f = SystemFile::OpenRead(p.c_str());
    ASSERT_TRUE(f);
    CBufferedFileReader reader(std::move(f));
    EXPECT_EQ(reader.GetSize(), static_cast<int64_t>(data.size()));
    // From 8190 on, 24581 - 8190 = 16391 bytes are left. The read below asks for the full size and
    // must report the shorter count, not a failure.
    ASSERT_TRUE(reader.SeekRelative(8190));
    std::vector<uint8_t> rest(data.size());
    EXPECT_EQ(reader.Read(rest.data(), 1, rest.size()), static_cast<int64_t>(data.size() - 8190));
    EXPECT_EQ(rest[0], data[8190]);
    EXPECT_FALSE(reader.SeekRelative(-100000)); // before the start of the file
    // Closed before the removal, since Windows may refuse to delete a file that is still open.
    reader.Close();
    std::filesystem::remove(p);
    EXPECT_FALSE(SystemFile::OpenRead(p.c_str()));
    EXPECT_FALSE(SystemFile::OpenRead(""));
}

TEST(SystemFile, RefusedReadsAndWritesReachTheCaller) {
    const std::string p = TestPath(".bin");
    ASSERT_TRUE(WriteFileBytes(p, Pattern(100)));
    {
        std::unique_ptr<SystemFile> readOnly = SystemFile::OpenRead(p.c_str());
        ASSERT_TRUE(readOnly);
        CBufferedFileWriter writer(std::move(readOnly));
        const std::vector<uint8_t> data = Pattern(10);
        // The result is not checked here: ten bytes can wait in the buffer, so the refusal is only
        // certain to show when Close writes them out.
        writer.Write(data.data(), 1, data.size());
        EXPECT_FALSE(writer.Close()); // the final write is refused by the system
    }
    {
        std::unique_ptr<SystemFile> writeOnly = OpenWriteOnly(p);
        ASSERT_TRUE(writeOnly);
        CBufferedFileReader reader(std::move(writeOnly));
        uint8_t buf[16];
        // -1 keeps a failed read apart from the end of the file, where a smaller count comes back.
        EXPECT_EQ(reader.Read(buf, 1, sizeof buf), -1);
        EXPECT_TRUE(reader.HasFailed());
    }
    std::filesystem::remove(p);
}

// Times set on a writer with bytes still waiting must survive the final write.
TEST(SystemFile, TimesSurviveTheFinalWrite) {
    const std::string p = TestPath(".wlk");
    const FileTime creation = 0x01D0000000000000ULL, access = 0x01D5000000000000ULL;
    const FileTime write = 0x01D6000000000000ULL; // 2020, whole seconds
    {
        CTImage image;
        ASSERT_TRUE(image.Create(p.c_str()));
        ASSERT_TRUE(image.WriteBitmapHeader(4, 4, 24));
        const std::vector<uint8_t> data = Pattern(5000);
        ASSERT_EQ(image.Write(data.data(), 1, data.size()), data.size());
        EXPECT_TRUE(image.SetFileTimes(creation, access, write));
        EXPECT_TRUE(image.Close());
    }
    // The file is opened anew, so the time comes from the system and not from anything the image
    // object remembered.
    std::unique_ptr<SystemFile> f = SystemFile::OpenRead(p.c_str());
    ASSERT_TRUE(f);
    CBufferedFileReader reader(std::move(f));
    // 54 is the 14-byte file header plus the 40-byte info header. The 5000 bytes follow as
    // written, although a 4 × 4 image at 24 bits needs only 48.
    EXPECT_EQ(reader.GetSize(), 54 + 5000);
    // Only the last-write time is checked: neither Wine nor Linux keeps a creation time set.
    EXPECT_EQ(reader.GetLastWriteTime(), write);
    reader.Close();
    std::filesystem::remove(p);
}

} // namespace
