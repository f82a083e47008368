/*
 * Writes small bitmap, JPEG and container files and checks what CTImage makes of them: the bytes
 * it writes, the pixels it keeps and the exact error text of each refusal. The round-trip test
 * follows the order a container needs, which is bitmap headers, base header, filler and payload,
 * and then reads the file back in three ways. Most of the other tests run tables of cases, each of
 * which builds a file in memory, stores it in the test's folder and opens it with a fresh image.
 * Messages with Japanese text are compared as hex digits, so the encoding of this source does not
 * matter.
 */
#include "crypto/container/bitmap_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "crypto/container/container_header.h"
#include "tests/crypto/bitmap_fixture.h"
#include "tests/crypto/crypto_test_util.h"
#include "tests/crypto/memory_stream.h"

namespace {

// Failure texts with Japanese in them, as the Shift-JIS bytes the program holds.
const char kReadFailedHex[] =
    "8366815b835e82cc93c782dd8d9e82dd82c98eb8947382b582dc82b582bd81424354496d6167653a3a4c6f61642083478389815b8142";
const char kJpegParseHex[] = "4a70656789f090cd83478389815b";
const char kCreateFailedHex[] = "88c38d86837483408343838b82f08dec82e982b182c682aa82c582ab82dc82b982f18142";

// Gives the digits of the bytes up to the terminator. The digits of two joined texts are the two
// digit strings joined, which lets a test append a path to a fixed message.
std::string Hex(const char* text) { return ToHex(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }

// Files of one test live in a folder of their own below the working folder.
class ImageFiles : public testing::Test {
protected:
    // Naming the folder after the test keeps tests apart when several processes share a working
    // folder. Removing it first clears what an aborted run left behind.
    void SetUp() override {
        dir_ = std::string("img_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Returns the path so that a call can be nested in a load. It uses EXPECT because ASSERT
    // cannot be used in a function that returns a value; a folder inside the name must already
    // exist.
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string p = Path(name);
        EXPECT_TRUE(WriteFileBytes(p, bytes));
        return p;
    }
    std::string dir_;
};

TEST_F(ImageFiles, WriteBitmapHeaderBytes) {
    CTImage image;
    EXPECT_FALSE(image.WriteBitmapHeader(8, 8, 24)); // no writer
    const std::string p = Path("h.wlk");
    ASSERT_TRUE(image.Create(p.c_str()));
    EXPECT_TRUE(image.WriteBitmapHeader(8, 8, 24));
    EXPECT_TRUE(image.Close());
    // The fields are little-endian. An 8 x 8 image at 24 bits has 8 * 8 * 3 = 192 pixel bytes
    // (c0), the file size is 54 + 192 = 246 (f6) and the pixels start at 54 (36).
    EXPECT_EQ(ToHex(ReadFileBytes(p).data(), 54),
              "424df600000000000000360000002800000008000000080000000100180000000000c0000000c40e0000c40e0000"
              "0000000000000000");
}

// A container written the way the encoder writes one, opened again for streaming and loaded whole.
TEST_F(ImageFiles, ContainerWriteOpenAndLoad) {
    const uint8_t keyCheck[20] = {1, 2, 3}, machine[20] = {9};
    const uint32_t dataLength = 134;
    const std::vector<uint8_t> payload = Pattern(dataLength, 11);
    const std::string p = Path("a.wlk");
    // Set before Build, so that the bytes it produces carry the flag; the parsed header is asked
    // for it below.
    CBaseHeader built;
    built.SetAesStream(true);
    CTImage out;
    ASSERT_TRUE(out.Create(p.c_str()));
    const uint8_t* header = built.Build(keyCheck, dataLength, 77, "a.txt", 10, 20, 30, machine, true);
    ASSERT_NE(header, nullptr);
    const ContainerLayout layout = ContainerLayoutOf(built.GetTotalSize(), dataLength);
    ASSERT_TRUE(out.WriteBitmapHeader(built.GetSide(), built.GetSide(), 24));
    ASSERT_EQ(out.WriteRaw(header, built.GetTotalSize()), built.GetTotalSize());
    // The filler goes in byte by byte, through the address GetWriteByte returns for an index that
    // starts at 0 with the filler, not with the file.
    for (int64_t i = 0; i < layout.fillerBytes; ++i) *out.GetWriteByte(static_cast<uint64_t>(i)) = 0xEE;
    ASSERT_TRUE(out.Flush());
    ASSERT_EQ(out.Write(payload.data(), 1, payload.size()), payload.size());
    ASSERT_TRUE(out.Close());
    // Closing also forgets the path, so the object looks as if it had never been used.
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_STREQ(out.GetPath(), "");
    const std::vector<uint8_t> file = ReadFileBytes(p);
    ASSERT_EQ(file.size(), layout.fileSize);
    // The total splits into 54 header bytes, 405 for base header and filler together, and 134 of
    // payload.
    EXPECT_EQ(file.size(), 593u);

    CTImage in;
    CBaseHeader parsed;
    // On success the file stays open, and reading continues right behind the base header.
    ASSERT_TRUE(in.OpenEncrypted(p.c_str(), &parsed));
    EXPECT_EQ(parsed.GetSide(), 12);
    EXPECT_EQ(in.GetWidth(), 12u);
    EXPECT_STREQ(parsed.GetName(), "a.txt");
    EXPECT_TRUE(parsed.IsShareable());
    EXPECT_TRUE(parsed.IsAesStream());
    EXPECT_EQ(parsed.GetLastWriteTime(), 30u);
    // The reader stands at 54 + H: the filler, then the payload to the end of the file.
    std::vector<uint8_t> rest(1000);
    // More is asked for than the file has left, so the count returned shows exactly where the data
    // ends.
    const int64_t n = in.Read(rest.data(), 1, rest.size());
    ASSERT_EQ(n, layout.fillerBytes + dataLength);
    EXPECT_EQ(std::vector<uint8_t>(rest.begin(), rest.begin() + n),
              std::vector<uint8_t>(file.begin() + 54 + parsed.GetTotalSize(), file.end()));
    EXPECT_TRUE(in.IsEndOfFile());

    // Skipping the filler lands on the payload.
    CTImage skip;
    CBaseHeader again;
    ASSERT_TRUE(skip.OpenEncrypted(p.c_str(), &again));
    // Seek counts from the current position, which is already behind the base header; that is why
    // the filler size alone is the right argument.
    ASSERT_TRUE(skip.Seek(ContainerFillerBytes(again.GetSide(), again.GetDataLength())));
    std::vector<uint8_t> stream(200);
    // 200 bytes are requested but only the 134 of the payload remain, so the short count proves
    // that the position was right.
    ASSERT_EQ(skip.Read(stream.data(), 1, stream.size()), dataLength);
    stream.resize(dataLength);
    EXPECT_EQ(stream, payload);

    // Loaded whole, the declared image holds the header, the filler and the payload's start.
    CTImage whole;
    ASSERT_TRUE(whole.Load(p.c_str()));
    EXPECT_EQ(whole.GetWidth(), 12u);
    EXPECT_EQ(whole.GetHeight(), 12u);
    EXPECT_EQ(whole.GetBitCount(), 24);
    // The declared image is 12 * 12 * 3 = 432 bytes. Base header and filler take 405 of them, so
    // the last 27 are the payload's first bytes; the remaining 107 lie beyond the image and are
    // not loaded.
    ASSERT_EQ(whole.GetDataSize(), 432u);
    EXPECT_EQ(std::vector<uint8_t>(whole.GetData(), whole.GetData() + 432),
              std::vector<uint8_t>(file.begin() + 54, file.begin() + 54 + 432));
    CBaseHeader fromPixels;
    // Parse returns the side of the image. It works on the loaded pixels because the base header
    // is the first thing in them.
    EXPECT_EQ(fromPixels.Parse(whole.GetData(), static_cast<uint32_t>(whole.GetDataSize())), 12);
    EXPECT_STREQ(fromPixels.GetName(), "a.txt");
    EXPECT_FALSE(whole.Load(p.c_str())); // pixels already loaded
}

// One file for Load: the shape fills the bitmap headers, and the name decides how the file is
// treated.
struct LoadCase {
    const char* name;
    const char* file;
    BitmapShape shape;
    // The number of pixel bytes really stored, whatever the shape declares. The default shape
    // needs 4 * 4 * 3 = 48.
    size_t pixels;
    // Null means the load must succeed. kReadFailedHex is recognised by its address and compared
    // as hex digits; other texts are printf formats that receive the path.
    const char* text; // expected error text, or "hex:" + Shift-JIS bytes
};

TEST_F(ImageFiles, LoadRefusals) {
    BitmapShape depth8;
    depth8.bits = 8;
    BitmapShape compressed;
    compressed.compression = 1;
    BitmapShape colors;
    colors.colorsUsed = colors.colorsImportant = 2;
    BitmapShape oneColor; // one of the two counts alone is allowed
    oneColor.colorsUsed = 5;
    BitmapShape huge;
    // 65535 * 65535 * 4 is about 17 billion bytes, more than 32 bits can hold. A size that wrapped
    // round could look small enough to be accepted.
    huge.width = huge.height = 65535;
    huge.bits = 32;
    BitmapShape negative; // a top-down bitmap: the low 16 bits of -4 are 65,532
    // Read as 65,532 rows, the image would need 65,532 * 4 * 3 = 786,384 bytes, so the 48 present
    // are too few.
    negative.height = -4;
    BitmapShape farOffset;
    farOffset.offBits = 0xFFFFFFF0u;
    BitmapShape wide; // only the low 16 bits of the width count
    // 0x10004 cut to 16 bits is 4, so the 48 bytes in the file are a complete image.
    wide.width = 0x10004;
    const LoadCase cases[] = {
        {"8-bit container", "d.wlk", depth8, 48, "The bitmap depth is below 24. "},
        {"compressed", "c.bmp", compressed, 48, "The system cannot process a compressed type of bitmap."},
        {"both colour counts", "k.xnk", colors, 48, "There are errors in the bitmap format."},
        {"one colour count", "o.wlk", oneColor, 48, nullptr},
        {"not a container name", "x.txt", BitmapShape(), 48, "Not an encrypted file %s"},
        {"truncated pixels", "t.wlk", BitmapShape(), 47, kReadFailedHex},
        {"absurd size", "h.wlk", huge, 48, kReadFailedHex},
        {"negative height", "n.wlk", negative, 48, kReadFailedHex},
        {"offset past the end", "f.wlk", farOffset, 48, kReadFailedHex},
        {"wide", "w.WLK", wide, 48, nullptr},
        {"upper-case name", "U.BMP", BitmapShape(), 48, nullptr},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = Put(c.file, BitmapBytes(c.shape, Pattern(c.pixels)));
        CTImage image;
        const bool ok = image.Load(p.c_str());
        EXPECT_EQ(ok, c.text == nullptr);
        if (c.text == nullptr) {
            EXPECT_EQ(image.GetDataSize(), 48u);
            EXPECT_STREQ(image.GetPath(), p.c_str());
        } else if (c.text == kReadFailedHex) {
            EXPECT_EQ(Hex(image.GetErrorText()), c.text);
        } else {
            char expected[600];
            // printf ignores surplus arguments, so texts without %s can share this call.
            std::snprintf(expected, sizeof expected, c.text, p.c_str());
            EXPECT_STREQ(image.GetErrorText(), expected);
        }
        if (!ok) {
            // A refusal must leave neither a path nor pixels behind, even when it comes only at
            // the pixel read.
            EXPECT_TRUE(image.IsEmpty());
            EXPECT_EQ(image.GetData(), nullptr);
        }
    }
}

TEST_F(ImageFiles, LoadOddFiles) {
    CTImage image;
    // An empty path is refused without any message, unlike a missing file.
    EXPECT_FALSE(image.Load(""));
    EXPECT_STREQ(image.GetErrorText(), "");
    EXPECT_FALSE(image.Load(nullptr));

    const std::string missing = Path("missing.wlk");
    EXPECT_FALSE(image.Load(missing.c_str()));
    EXPECT_EQ(std::string(image.GetErrorText()), "The system failed to open the file. " + missing);

    // Files shorter than the headers: whatever is there is read, the rest counts as zero.
    for (size_t n : {size_t{0}, size_t{1}, size_t{13}, size_t{14}, size_t{30}, size_t{53}}) {
        std::vector<uint8_t> bytes = BitmapBytes(BitmapShape(), {});
        bytes.resize(n);
        const std::string p = Put("short.wlk", bytes);
        CTImage s;
        // Load fails at each length: below 30 the depth counts as zero, and from there on the 48
        // declared pixel bytes are missing.
        EXPECT_FALSE(s.Load(p.c_str())) << n;
        // From 30 bytes on the depth is there: the head loads with no pixel byte.
        CTImage head;
        EXPECT_EQ(head.LoadHead(p.c_str(), 97), n >= 30) << n;
        EXPECT_EQ(head.GetDataSize(), 0u);
    }

    // A zero-sized image loads with no pixel bytes.
    BitmapShape empty;
    empty.width = 0;
    const std::string p = Put("zero.bmp", BitmapBytes(empty, {}));
    CTImage zero;
    EXPECT_TRUE(zero.Load(p.c_str()));
    EXPECT_EQ(zero.GetDataSize(), 0u);
    // A successful load counts as loaded even when it brought no pixels, so IsEmpty says something
    // other than a data size of 0.
    EXPECT_FALSE(zero.IsEmpty());
}

TEST_F(ImageFiles, ExtensionOfTheLastComponentOnly) {
    // Folder names with a known extension show that only the part behind the last slash is
    // examined: this one must not turn a bitmap into a JPEG, and b.wlk must not make a text file
    // acceptable.
    std::filesystem::create_directories(Path("photos.jpg"));
    std::filesystem::create_directories(Path("b.wlk"));
    const std::vector<uint8_t> bmp = BitmapBytes(BitmapShape(), Pattern(48));
    CTImage inJpgFolder;
    EXPECT_TRUE(inJpgFolder.Load(Put("photos.jpg/b.wlk", bmp).c_str()));
    EXPECT_EQ(inJpgFolder.GetDataSize(), 48u);
    // A container that kept its source's extension is a bitmap, not a JPEG file.
    CTImage keptExtension;
    EXPECT_TRUE(keptExtension.Load(Put("photo.JPG.wlk", bmp).c_str())) << keptExtension.GetErrorText();
    EXPECT_EQ(keptExtension.GetDataSize(), 48u);
    CTImage inWlkFolder;
    const std::string txt = Put("b.wlk/notes.txt", bmp);
    EXPECT_FALSE(inWlkFolder.Load(txt.c_str()));
    EXPECT_EQ(std::string(inWlkFolder.GetErrorText()), "Not an encrypted file " + txt);
}

TEST_F(ImageFiles, LoadHeadKeepsWhatIsThere) {
    // The kept size is the smaller of what the file holds and what is asked for: 40 of 97 when the
    // file is short, 97 of 200 when it is long.
    struct Case { size_t pixels; uint32_t n; uint64_t kept; } cases[] = {
        {40, 97, 40}, {200, 97, 97}, {0, 97, 0}, {10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        BitmapShape big;
        big.width = big.height = 1000; // no check against the declared size: only n counts
        // The name has no known extension, yet the call succeeds: LoadHead does not apply the name
        // check that Load does.
        const std::string p = Put("any.name", BitmapBytes(big, Pattern(c.pixels)));
        CTImage image;
        ASSERT_TRUE(image.LoadHead(p.c_str(), c.n));
        EXPECT_EQ(image.GetDataSize(), c.kept);
        EXPECT_EQ(image.GetWidth(), 1000u);
        EXPECT_FALSE(image.LoadHead(p.c_str(), c.n)); // pixels already loaded
    }
    BitmapShape depth;
    depth.bits = 16;
    CTImage image;
    EXPECT_FALSE(image.LoadHead(Put("d.wlk", BitmapBytes(depth, {})).c_str(), 97));
    // This text ends at the full stop, whereas Load's message for the same refusal has a space
    // after it.
    EXPECT_STREQ(image.GetErrorText(), "The bitmap depth is below 24.");
}

std::vector<uint8_t> Jpeg(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(ImageFiles, JpegScanBytes) {
    // The segment length of 4 counts its own two bytes, which leaves two bytes of data.
    const std::vector<uint8_t> soi = {0xFF, 0xD8}, app0 = {0xFF, 0xE0, 0x00, 0x04, 0x12, 0x34};
    // The scan marker stands without a segment header, and the bytes straight after it are
    // expected as scan data.
    const std::vector<uint8_t> sos = {0xFF, 0xDA}, eoi = {0xFF, 0xD9};
    // In the first case 1, 2, FF 00, 3, FF D3, 4 becomes 1, 2, 3, 4: the pair FF 00 and the
    // restart marker FF D3 both drop out whole. A scan counts only once an end marker has closed
    // it.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> scan; // empty: refused
        // Null for a load that succeeds, otherwise the message in hex digits. An empty string is a
        // refusal without a message.
        const char* textHex;
    } cases[] = {
        {"one scan", Jpeg({soi, app0, sos, {1, 2, 0xFF, 0x00, 3, 0xFF, 0xD3, 4}, eoi}), {1, 2, 3, 4}, nullptr},
        {"fill bytes", Jpeg({soi, sos, {5, 0xFF, 0xFF, 6}, eoi}), {5, 6}, nullptr},
        {"two images: the last counts", Jpeg({soi, sos, {1, 2, 3}, eoi, soi, sos, {7, 8}, eoi}), {7, 8}, nullptr},
        {"second image without scan", Jpeg({soi, sos, {1, 2, 3}, eoi, soi, app0, eoi}), {1, 2, 3}, nullptr},
        {"trailing bytes after the end", Jpeg({soi, sos, {1, 2}, eoi, {9, 9}}), {1, 2}, nullptr},
        {"marker after the end forgets it", Jpeg({soi, sos, {1, 2}, eoi, {0xFF, 0xE1, 9}}), {}, kJpegParseHex},
        {"no scan data", Jpeg({soi, app0, eoi}), {}, kJpegParseHex},
        {"no end of image", Jpeg({soi, sos, {1, 2, 3}}), {}, kJpegParseHex},
        {"empty file", {}, {}, kJpegParseHex},
        {"ends on 0xFF", Jpeg({soi, sos, {1, 2}, {0xFF}}), {}, ""},
        {"ends on 0xFF after an end", Jpeg({soi, sos, {1, 2}, eoi, {0xFF}}), {1, 2}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both spellings of the extension must take the same path, in lower or upper case.
        for (const char* name : {"p.jpg", "p.JPEG"}) {
            const std::string p = Put(name, c.file);
            CTImage image;
            const bool ok = image.Load(p.c_str());
            EXPECT_EQ(ok, c.textHex == nullptr);
            // A JPEG file supplies no bitmap headers, so these fields keep their defaults whether
            // or not the load succeeds; only the image size follows the scan.
            EXPECT_EQ(image.GetFileHeader().bfSize, 54u);
            EXPECT_EQ(image.GetWidth(), 0u);
            EXPECT_EQ(image.GetBitCount(), 24);
            if (ok) {
                EXPECT_EQ(std::vector<uint8_t>(image.GetData(), image.GetData() + image.GetDataSize()), c.scan);
                EXPECT_EQ(image.GetInfoHeader().biSizeImage, c.scan.size());
            } else {
                EXPECT_EQ(Hex(image.GetErrorText()), c.textHex);
                EXPECT_EQ(image.GetData(), nullptr);
            }
        }
    }
    // A large scan crosses the reader's blocks.
    std::vector<uint8_t> big = Pattern(50000, 4);
    // A 0xFF in the pattern would be read as the start of a marker, so it is replaced before the
    // scan is built.
    for (uint8_t& b : big) b = b == 0xFF ? 0x7F : b;
    CTImage image;
    ASSERT_TRUE(image.Load(Put("big.jpg", Jpeg({soi, sos, big, eoi})).c_str()));
    EXPECT_EQ(std::vector<uint8_t>(image.GetData(), image.GetData() + image.GetDataSize()), big);
}

// A container for OpenEncrypted: bitmap headers, then `header` at offset 54, then `tail`.
std::vector<uint8_t> ContainerBytes(const BitmapShape& shape, const std::vector<uint8_t>& header,
                                    const std::vector<uint8_t>& tail) {
    // The base header is passed as if it were pixels, which puts it at offset 54 whatever offset
    // the shape declares.
    std::vector<uint8_t> out = BitmapBytes(shape, header);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

std::vector<uint8_t> BuiltHeader(const char* name, uint32_t dataLength) {
    const uint8_t zero[20] = {};
    CBaseHeader h;
    h.SetAesStream(true);
    const uint8_t* bytes = h.Build(zero, dataLength, 0, name, 0, 0, 0, zero, false);
    // The bytes are copied out because h, which built them, ends with this function.
    return std::vector<uint8_t>(bytes, bytes + h.GetTotalSize());
}

TEST_F(ImageFiles, OpenEncryptedRefusals) {
    // A valid header shared by the cases, so that a refusal comes from the one thing each case
    // changes. 96 bytes fall one short of the fixed part, while dropping the last byte of this
    // header cuts the part behind it and gives a different message.
    const std::vector<uint8_t> header = BuiltHeader("n.txt", 134);
    BitmapShape depth;
    depth.bits = 8;
    BitmapShape compressed;
    compressed.compression = 3;
    BitmapShape colors;
    colors.colorsUsed = colors.colorsImportant = 1;
    BitmapShape farOffset;
    // An offset of 2,147,483,648 lies far behind the end of the file, so no base header can be
    // read there although one is stored at 54.
    farOffset.offBits = 1u << 31;
    const std::string corrupted = "The system could not load the bitmap header.  The encrypted file is corrupted.";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string text; // %s is the path
    } cases[] = {
        {"empty file", {}, corrupted + " %s"},
        {"file header cut", std::vector<uint8_t>(13, 'B'), corrupted + " %s"},
        {"info header cut", std::vector<uint8_t>(14 + 43, 0), corrupted + "%s"},
        {"depth", ContainerBytes(depth, header, {}), corrupted + " (depth < 24 )"},
        {"compressed", ContainerBytes(compressed, header, {}), corrupted + " (copressed type of header) %s"},
        {"colour counts", ContainerBytes(colors, header, {}), corrupted + "%s"},
        {"no base header", ContainerBytes(BitmapShape(), std::vector<uint8_t>(96, 4), {}),
         "The system could not read the base header.  The encrypted file is corrupted. %s"},
        {"offset past the end", ContainerBytes(farOffset, header, Pattern(200)),
         "The system could not read the base header.  The encrypted file is corrupted. %s"},
        {"name past the end", ContainerBytes(BitmapShape(), std::vector<uint8_t>(header.begin(), header.end() - 1), {}),
         "The system could not read the size of the base header.  The encrypted file is corrupted. %s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = Put("c.wlk", c.bytes);
        CTImage image;
        CBaseHeader parsed;
        EXPECT_FALSE(image.OpenEncrypted(p.c_str(), &parsed));
        char expected[600];
        // The expected text serves as the format, so the path lands where %s stands and is ignored
        // where there is none.
        std::snprintf(expected, sizeof expected, c.text.c_str(), p.c_str());
        EXPECT_STREQ(image.GetErrorText(), expected);
        EXPECT_TRUE(image.IsEmpty());
        // The handle was closed: the file can be replaced at once.
        EXPECT_TRUE(std::filesystem::remove(p));
    }
    CTImage image;
    CBaseHeader parsed;
    const std::string missing = Path("none.wlk");
    EXPECT_FALSE(image.OpenEncrypted(missing.c_str(), &parsed));
    EXPECT_EQ(std::string(image.GetErrorText()), "The system could not open the encrypted file. " + missing);
}

TEST_F(ImageFiles, OpenEncryptedOldVersionStopsBehindTheFixedBytes) {
    std::vector<uint8_t> old = BuiltHeader("", 134);
    // The first header byte is the version, as GetVersion confirms below.
    old[0] = 3; // the fixed part of an old header is 69 bytes; the reader stays behind 97
    const std::vector<uint8_t> tail = Pattern(100, 6);
    const std::string p = Put("old.xnk", ContainerBytes(BitmapShape(), old, tail));
    CTImage image;
    CBaseHeader parsed;
    ASSERT_TRUE(image.OpenEncrypted(p.c_str(), &parsed));
    EXPECT_EQ(parsed.GetVersion(), 3);
    EXPECT_EQ(parsed.GetFixedSize(), 69u);
    // Although the parsed fixed size is 69, the next byte read is number 97 of the header, at file
    // offset 54 + 97 = 151. Code that streams an old container has to allow for that difference.
    EXPECT_EQ(image.ReadByte(), old[97]);
}

TEST_F(ImageFiles, CreateFailureAndForwardingWithoutAFile) {
    CTImage image;
    // The parent folders do not exist, so the file cannot be created and the image is left without
    // a writer.
    const std::string p = Path("no/such/folder/x.wlk");
    EXPECT_FALSE(image.Create(p.c_str()));
    EXPECT_EQ(Hex(image.GetErrorText()), kCreateFailedHex + Hex(p.c_str()));
    // With no file open, the calls answer with failure values instead of crashing. Reporting the
    // end of the file lets a loop that reads until then stop at once.
    EXPECT_EQ(image.Read(nullptr, 1, 1), -1);
    EXPECT_EQ(image.ReadByte(), 0);
    EXPECT_TRUE(image.IsEndOfFile());
    EXPECT_FALSE(image.Seek(1));
    EXPECT_EQ(image.GetReadSize(), 0);
    EXPECT_EQ(image.Write("x", 1, 1), 0u);
    EXPECT_EQ(image.WriteRaw("x", 1), 0u);
    // The address is not null even without a writer, unlike the results of the calls around it.
    EXPECT_NE(image.GetWriteByte(5), nullptr);
    EXPECT_FALSE(image.Flush());
    EXPECT_FALSE(image.SetFileTimes(1, 2, 3));
    // Closing with nothing open counts as success, so it can be called after a failed Create.
    EXPECT_TRUE(image.Close());
}

TEST_F(ImageFiles, LongPathsCutTheErrorText) {
    const std::string p = Path(std::string(600, 'z') + ".txt");
    CTImage image;
    EXPECT_FALSE(image.Load(p.c_str()));
    // The path alone is over 600 characters, so the message cannot fit. It must be cut to leave
    // room for the terminator, which makes the length one less than the buffer.
    EXPECT_EQ(std::strlen(image.GetErrorText()), CTImage::kErrorTextSize - 1);
}

} // namespace
