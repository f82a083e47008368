// Decrypting one file: names and times restored, compressed payloads unpacked, overwriting, the
// result codes with their error-log rows, names from outside kept inside the output folder, and
// that a failure leaves nothing partial and never changes the container.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/coder/coder_result.h"
#include "app/coder/coder_texts.h"
#include "coder_fixture.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_reader.h"
#include "tests/codec/old_container_writer.h"
#include "tests/common/zip_fixture.h"

namespace coder_test {
namespace {

using Names = std::vector<std::string>;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Gives each test an output folder apart from the folder its containers are written to, so a
// listing of out_ shows just what the decryption left there. The files key is loaded before the
// test body runs; if that fails, the ASSERT in SetUp keeps the body from running.
class CoderDecrypt : public CoderTest {
protected:
    void SetUp() override {
        CoderTest::SetUp();
        out_ = MakeTempFolder("coder-out");
        ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    }
    void TearDown() override {
        RemoveTree(out_);
        CoderTest::TearDown();
    }
    std::string Out(const std::string& name) const { return out_ + "\\" + name; }
    // Sorted because the directory iterator promises no order. Subfolders are listed by name too,
    // so a folder created by mistake shows up in the comparisons.
    Names OutFiles() const {
        Names names;
        for (const auto& e : std::filesystem::directory_iterator(out_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Encrypts a file of the test's folder and returns the container's path.
    std::string Encrypt(const std::string& name, const std::string& content, int compress, int shareable = 1) {
        // The empty output path leaves the container's name to the coder, which is why it is asked
        // for afterwards. The check is an EXPECT because an ASSERT cannot be used in a function
        // that returns a value.
        const std::string source = Write(name, content);
        EXPECT_EQ(coder_->EncryptOneFile(source, shareable, 1, 0, compress, ""), 0);
        DeleteFileA(source.c_str());
        return coder_->GetLastOutputPath();
    }
    // Writes a container of a form the program reads but does not write, keyed with the files key.
    std::string WriteForm(const std::string& name, const codec_test::OldContainerForm& form,
                          const char* digest = kFilesDigest) {
        // A codec of its own keeps the coder's loaded key out of this. Passing another digest
        // gives a well-formed container that the coder's key does not match.
        CImageCodec codec;
        EXPECT_EQ(codec.SetKeyFromPassword(digest), 0);
        const std::vector<uint8_t> bytes = codec_test::BuildOldContainer(codec, form);
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }
    // The last error-log row is this code's text with this path.
    void ExpectReported(int code, const std::string& path) {
        // Looks at the last row only, so rows logged before it are allowed. The message is built
        // with an empty detail text, so this helper suits codes whose text takes nothing from the
        // codec; the damage test below builds the text for -22 itself.
        const std::vector<LogRecord> logs = Logs();
        ASSERT_FALSE(logs.empty());
        EXPECT_EQ(logs.back().message, CoderResultMessage(code, "")) << code;
        EXPECT_EQ(logs.back().path, path);
        EXPECT_EQ(logs.back().mode, 0);
    }

    std::string out_;
};

TEST_F(CoderDecrypt, NameTimesAndContentComeBackWithAndWithoutCompression) {
    // Two different values, so that an exchange of the access and write times would be noticed.
    const FileTime access = 0x01D6000000000000ull, write = 0x01D7000000000000ull;
    for (int compress : {0, 1}) {
        SCOPED_TRACE(compress);
        const std::string content = Pattern(300000, 9);
        const std::string source = Write("report.docx", content);
        ASSERT_TRUE(SetTimes(source, write, access, write));
        ASSERT_EQ(coder_->EncryptOneFile(source, 1, 0, 0, compress, ""), 0);
        DeleteFileA(source.c_str());
        const std::string container = coder_->GetLastOutputPath();

        EXPECT_EQ(coder_->DecryptOneFile(container, out_, 0), 0);
        EXPECT_EQ(OutFiles(), Names{"report.docx"}) << "no intermediate file stays";
        FileTime c = 0, a = 0, w = 0;
        // The times are taken before the content is read, because reading a file can move its
        // access time.
        ASSERT_TRUE(GetTimes(Out("report.docx"), &c, &a, &w));
        EXPECT_EQ(w, write);
        EXPECT_EQ(a, access);
        EXPECT_EQ(ReadFileBytes(Out("report.docx")), content);
        // "delete_enc_file_on_decoding" missing means 1: the container goes after success.
        EXPECT_FALSE(Exists(container));
        EXPECT_TRUE(Logs().empty());
        // The second round decrypts to the same name with overwriting off, so the first result has
        // to be gone by then.
        DeleteFileA(Out("report.docx").c_str());
    }
}

TEST_F(CoderDecrypt, TheContainerStaysUnchangedWhenTheOptionSaysSo) {
    context_.deleteAfterDecoding = 0;
    const std::string container = Encrypt("a.txt", "abc", 0);
    const std::string before = ReadFileBytes(container);
    // DecryptToFolder answers 1 for success, where DecryptOneFile answers 0; both give -1 for a
    // failure.
    EXPECT_EQ(coder_->DecryptToFolder(container, out_, 0), 1);
    EXPECT_EQ(ReadFileBytes(container), before);
    EXPECT_EQ(ReadFileBytes(Out("a.txt")), "abc");
}

TEST_F(CoderDecrypt, ContainersAreRecognisedByExtensionThenByContent) {
    const std::string container = Encrypt("a.txt", "abc", 0);
    const std::string bytes = ReadFileBytes(container);
    // The same container bytes pass as "upper.XNK" and "nodot" but not as "other.txt", so a
    // foreign extension decides against a file whatever it holds. "plain.wlk" shows the other
    // half: a container's extension is not enough without fitting content.
    Write("upper.XNK", bytes);
    Write("nodot", bytes);
    Write("other.txt", bytes);
    Write("plain.wlk", "not an image at all");
    EXPECT_TRUE(coder_->IsEncryptedFile(container));
    EXPECT_TRUE(coder_->IsEncryptedFile(Path("upper.XNK")));
    EXPECT_TRUE(coder_->IsEncryptedFile(Path("nodot")));
    EXPECT_FALSE(coder_->IsEncryptedFile(Path("other.txt")));
    EXPECT_FALSE(coder_->IsEncryptedFile(Path("plain.wlk")));
    // A dot in a folder name is no extension: the file is examined.
    ASSERT_TRUE(CreateDirectoryA(Path("x.jpg").c_str(), nullptr));
    // A search for the last dot in the whole path would take ".jpg\nodot" for the extension and
    // turn the file down.
    WriteFileBytes(Path("x.jpg\\nodot"), bytes);
    EXPECT_TRUE(coder_->IsEncryptedFile(Path("x.jpg\\nodot")));
}

TEST_F(CoderDecrypt, AnExistingFileIsReplacedOnlyWhenAllowedAndOnlyBySuccess) {
    // The same container is decrypted three times here, so it has to outlive the successful run as
    // well.
    context_.deleteAfterDecoding = 0;
    const std::string container = Encrypt("a.txt", "new content", 0);
    WriteFileBytes(Out("a.txt"), "the user's file");

    EXPECT_EQ(coder_->DecryptOneFile(container, out_, 0), -1);
    ExpectReported(-35, container);
    EXPECT_EQ(ReadFileBytes(Out("a.txt")), "the user's file");

    // A wrong password with overwriting on: the file there survives.
    context_.filesDigest = kSelfExtractorDigest;
    coder_->LoadKeyFromPassword(CoderKeyKind::Files);
    // Overwriting is on, so the existing name cannot be what stops this run; the key has to be the
    // reason, and the code changes from -35 to -20.
    EXPECT_EQ(coder_->DecryptOneFile(container, out_, 1), -1);
    ExpectReported(-20, container);
    EXPECT_EQ(ReadFileBytes(Out("a.txt")), "the user's file");
    EXPECT_EQ(OutFiles(), Names{"a.txt"});

    // With the first key back, the same container decrypts. That shows the failed attempt left it
    // usable and that only the key stood in the way.
    context_.filesDigest = kFilesDigest;
    coder_->LoadKeyFromPassword(CoderKeyKind::Files);
    EXPECT_EQ(coder_->DecryptOneFile(container, out_, 1), 0);
    EXPECT_EQ(ReadFileBytes(Out("a.txt")), "new content");
    EXPECT_EQ(OutFiles(), Names{"a.txt"});
}

TEST_F(CoderDecrypt, ACompressedEntryThatExistsStopsWithItsPathAndLeavesNoIntermediate) {
    context_.deleteAfterDecoding = 0;
    const std::string container = Encrypt("report.docx", "content", 1);
    WriteFileBytes(Out("report.docx"), "the user's file");
    // For a compressed container the clash is met while unpacking, when the intermediate ZIP
    // already exists. Two rows follow from that: the unpack names the entry's path, then the
    // decryption names the container. The listing below shows that the ZIP was removed although
    // its unpacking stopped.
    EXPECT_EQ(coder_->DecryptOneFile(container, out_, 0), -1);
    const std::vector<LogRecord> logs = Logs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].message, kEntryExistsText);
    EXPECT_EQ(logs[0].path, Out("report.docx"));
    EXPECT_EQ(logs[1].message, "The is an identically named file.  Please change the folder.");
    EXPECT_EQ(logs[1].path, container);
    EXPECT_EQ(OutFiles(), Names{"report.docx"});
    EXPECT_EQ(ReadFileBytes(Out("report.docx")), "the user's file");
    EXPECT_TRUE(Exists(container));
}

TEST_F(CoderDecrypt, StoredNamesFromOutsideStayInsideTheOutputFolder) {
    // Only the part behind the last separator is used, and both kinds of slash count:
    // "..\..\evil.txt" lands as "evil.txt" and "sub/evil3.txt" as "evil3.txt". For ".." that part
    // is no file name, so the container is refused with -36 instead of being given a substitute
    // name.
    struct Case {
        const char* stored;
        const char* lands;  // empty: refused
    } cases[] = {
        {"..\\..\\evil.txt", "evil.txt"},
        {"C:\\windows\\evil2.txt", "evil2.txt"},
        {"sub/evil3.txt", "evil3.txt"},
        {"..", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        codec_test::OldContainerForm form;
        // Version 4 is the form that carries a full name in its header; below it only an extension
        // is stored, and the name comes from the container file.
        form.version = 4;
        form.name = c.stored;
        form.content = Bytes("payload");
        const std::string container = WriteForm("crafted.wlk", form);
        const int r = coder_->DecryptOneFile(container, out_, 1);
        if (*c.lands == '\0') {
            EXPECT_EQ(r, -1);
            ExpectReported(-36, container);
            EXPECT_TRUE(OutFiles().empty());
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(OutFiles(), Names{c.lands});
            EXPECT_EQ(ReadFileBytes(Out(c.lands)), "payload");
            // Each round expects exactly one name in the folder, so the result must not stay for
            // the next one.
            DeleteFileA(Out(c.lands).c_str());
        }
        // Nothing went beside the output folder.
        EXPECT_FALSE(Exists(out_ + "\\..\\evil.txt"));
    }
}

// An entry that claims to be a folder, by its attribute or by its name, and carries data is no
// folder and no file: the unpack refuses it with its path, as the self-extractor does, and the
// container stays. An empty folder entry is passed over, also one holding a deflate stream of
// nothing.
TEST_F(CoderDecrypt, AnEntryThatClaimsTheFolderAttributeWithDataIsRefused) {
    ZipFixtureEntry first{"first.txt", Bytes("first")};
    ZipFixtureEntry after{"after.txt", Bytes("after")};
    // Claims to be a folder by attribute alone; its name has no trailing separator. The entries
    // called "dir/" and "dir\" below do it by name, with or without the attribute, so each sign is
    // tested without the other.
    ZipFixtureEntry folderBit{"claims-folder", Bytes(std::string(100, 'f'))};
    folderBit.externalAttributes = 0x10;
    // The last initializer, false, stores the data instead of deflating it, so the refusal is
    // tried with both methods.
    ZipFixtureEntry allBits{"all-bits", Bytes(std::string(100, 'g')), false};
    allBits.externalAttributes = 0xFFFFFFFF;
    ZipFixtureEntry emptyFolder{"empty", {}, false};
    emptyFolder.externalAttributes = 0x10;
    ZipFixtureEntry namedDeflated{"dir/", Bytes(std::string(960, 'd'))};
    ZipFixtureEntry namedWithBit{"dir/", Bytes(std::string(100, 'e')), false};
    namedWithBit.externalAttributes = 0x10;
    ZipFixtureEntry namedBackslash{"dir\\", Bytes(std::string(100, 'h'))};
    // Its compressed size is 2 and its unpacked size 0. A test for data that went by the
    // compressed size would refuse this empty folder.
    ZipFixtureEntry namedEmptyDeflated{"dir/", {}}; // minizip stores the 2-byte stream of nothing
    ZipFixtureEntry namedEmptyStored{"dir/", {}, false};
    // "first" stands before the refused entry to show that what was already unpacked stays, and
    // "after" behind it to show that the unpack stops there. The refused path is expected without
    // the trailing separator, so both "dir/" and "dir\" are reported as "dir".
    struct Case {
        const char* what;
        std::vector<ZipFixtureEntry> entries;
        const char* refused; // the entry's name; empty: unpacked
        Names out;
    } cases[] = {
        {"folder attribute, deflated data", {first, folderBit, after}, "claims-folder", {"first.txt"}},
        {"every attribute bit, stored data", {allBits, after}, "all-bits", {}},
        {"folder attribute without data", {emptyFolder, first, after}, "", {"after.txt", "first.txt"}},
        {"named as a folder, deflated data", {first, namedDeflated, after}, "dir", {"first.txt"}},
        {"named as a folder with the folder attribute, stored data", {namedWithBit, after}, "dir", {}},
        {"named as a folder by a backslash, data", {first, namedBackslash, after}, "dir", {"first.txt"}},
        {"named as a folder, a deflate stream of nothing", {namedEmptyDeflated, first, after}, "",
         {"after.txt", "first.txt"}},
        {"named as a folder, stored empty", {namedEmptyStored, first, after}, "", {"after.txt", "first.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> zip = BuildZip(c.entries);
        ASSERT_FALSE(zip.empty());
        const std::string zipPath = Write("Holiday.qpz", std::string(zip.begin(), zip.end()));
        // A compressed container of that ZIP, written by the coder's codec.
        const std::string container = Path("Holiday.xnk");
        {
            // The codec is called directly because the ZIP has to go in exactly as built, with its
            // odd entries. The inner scope ends the image and the reader before the decryption;
            // the reader must also let go of the ZIP before it can be deleted below.
            CTImage image;
            ASSERT_TRUE(image.Create(container.c_str()));
            std::unique_ptr<CBufferedFileReader> reader;
            const int64_t size = coder_->Codec().OpenSource(zipPath.c_str(), reader);
            ASSERT_GT(size, 0);
            ASSERT_EQ(coder_->Codec().EncodeAes(image, *reader, static_cast<uint32_t>(size), zipPath.c_str(), 1, true, true),
                      1);
            reader.reset();
            ASSERT_TRUE(image.Close());
            coder_->Codec().ReleaseProgressDialog();
        }
        // An intermediate file beside the container could take this same name. With the source ZIP
        // gone, any file found there after the decryption was left by the decryption.
        DeleteFileA(zipPath.c_str());
        const std::string bytes = ReadFileBytes(container);
        // The log grows over the rounds, so rows are counted from here and not from zero.
        const size_t rows = Logs().size();

        if (*c.refused == '\0') {
            EXPECT_EQ(coder_->DecryptOneFile(container, out_, 0), 0);
            EXPECT_EQ(Logs().size(), rows);
            EXPECT_FALSE(Exists(container));
        } else {
            EXPECT_EQ(coder_->DecryptOneFile(container, out_, 0), -1);
            const std::vector<LogRecord> logs = Logs();
            ASSERT_EQ(logs.size(), rows + 2);
            // The unpack's row, with the entry's path, comes before the decryption's row, with the
            // container's path and the text of -2.
            EXPECT_EQ(logs[rows].message, kEntryCorruptedText);
            EXPECT_EQ(logs[rows].path, Out(c.refused));
            EXPECT_EQ(logs[rows + 1].message, CoderResultMessage(-2, ""));
            EXPECT_EQ(logs[rows + 1].path, container);
            EXPECT_EQ(ReadFileBytes(container), bytes) << "the container stays as it was";
        }
        // Entries before the refused one stay; nothing after it and no intermediate file, neither
        // in the output folder nor beside the container.
        EXPECT_EQ(OutFiles(), c.out);
        EXPECT_FALSE(Exists(zipPath));
        // Overwriting is off, so a "first.txt" left from this round would stop the next one for
        // the wrong reason.
        for (const std::string& name : OutFiles()) DeleteFileA(Out(name).c_str());
        DeleteFileA(container.c_str());
    }
}

// Offsets of fields in a container file: the bitmap headers, then the masked header.
constexpr size_t kWidthAt = 18, kHeightAt = 22, kBitCountAt = 28;
// 54 + 17 = 71, the low byte of the side, which is the first masked byte of the header.
constexpr size_t kSideAt = codec_test::kPixelStart + 17;

// Lowest byte first, as bitmap headers store numbers: 3 becomes 03 00 00 00. The string must
// already reach to at + 4, because the index is not checked.
void StoreLe32At(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

TEST_F(CoderDecrypt, FailuresAreReportedOnceAndLeaveNothingPartial) {
    const std::string good = ReadFileBytes(Encrypt("a.txt", Pattern(50000, 4), 0));
    // Counts back from the end of the file: the stream is its last 50000 + 118 bytes, with the
    // filler in front of it. A cut at streamAt - 5 therefore removes the whole stream and the last
    // 5 filler bytes, which gives -21, while a cut inside the stream gives -22.
    const size_t streamAt = good.size() - (50000 + 118);
    codec_test::OldContainerForm xorForm;
    xorForm.version = 4;
    // The cut case keeps 54 bytes of bitmap headers, 97 of fixed header, 7 for the name "old.doc"
    // and 20000 of these 30000 bytes, 20158 in all. In this form the filler follows the payload,
    // so the cut falls inside the payload itself.
    xorForm.content = Bytes(Pattern(30000, 3));
    const std::string xorGood = ReadFileBytes(WriteForm("xor.wlk", xorForm));
    DeleteFileA(Path("xor.wlk").c_str());
    // Takes the bytes by value, so each case damages its own copy and "good" stays intact for the
    // next.
    auto damaged = [](std::string b, const std::function<void(std::string&)>& apply) {
        apply(b);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int expected;
    } cases[] = {
        {"32 bits per pixel", damaged(good, [](std::string& b) { b[kBitCountAt] = 32; }), -17},
        {"image smaller than the header", damaged(good, [](std::string& b) {
             // 3 by 3 pixels of 3 bytes are 27 bytes, fewer than even the 69-byte header of the
             // old forms.
             StoreLe32At(b, kWidthAt, 3);
             StoreLe32At(b, kHeightAt, 3);
         }), -18},
        {"side", damaged(good, [](std::string& b) { b[kSideAt] ^= 0x04; }), -19},
        {"cut inside the filler", good.substr(0, streamAt - 5), -21},
        {"stream byte changed", damaged(good, [](std::string& b) { b[b.size() - 100] ^= 0x01; }), -22},
        {"stream cut short", good.substr(0, good.size() - 1000), -22},
        {"XOR payload cut short", xorGood.substr(0, codec_test::kPixelStart + 97 + 7 + 20000), -34},
        {"not a bitmap", "hello", -37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string container = Write("damaged.xnk", c.bytes);
        const size_t rows = Logs().size();
        EXPECT_EQ(coder_->DecryptOneFile(container, out_, 0), -1);
        const std::vector<LogRecord> logs = Logs();
        ASSERT_EQ(logs.size(), rows + 1) << "one row per failure";
        // -22 carries the stream's own text.
        const std::string text = CoderResultMessage(c.expected, coder_->Codec().GetLastErrorText());
        // Without this, a code that has no text would match a row whose message is empty.
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(logs.back().message, text);
        EXPECT_EQ(logs.back().path, container);
        EXPECT_TRUE(OutFiles().empty());
        // The option to delete after decoding keeps its default here, so this also shows that the
        // deletion depends on success.
        EXPECT_EQ(ReadFileBytes(container), c.bytes) << "the container is never changed";
    }
}

TEST_F(CoderDecrypt, WithoutTheKeyTheDecryptionReportsNoPassword) {
    context_.deleteAfterDecoding = 0;
    const std::string container = Encrypt("a.txt", "abc", 0);
    // The user logged off and the password was not saved: the key is read again, and is gone.
    // (This forces the reload whatever state the machine-wide key-update event is in.)
    context_.userInstanceAlive = false;
    context_.savePassword = 0;
    context_.filesDigest.clear();
    // SetUp loaded the key, so this call would succeed if the coder went on using it without
    // reading it again.
    EXPECT_EQ(coder_->DecryptOneFile(container, out_, 0), -1);
    ExpectReported(-37, container);
    // A file that is no bitmap gives -37 as well; the key state shows that here the missing key is
    // the cause.
    EXPECT_EQ(coder_->GetKeyState(), CoderKeyState::None);
    EXPECT_TRUE(OutFiles().empty());
}

TEST_F(CoderDecrypt, AContainerThatDoesNotOpenIsShownWhenDecryptedIntoAFolder) {
    const std::string container = Write("bad.xnk", "not a container");
    EXPECT_EQ(coder_->DecryptToFolder(container, out_, 0), -1);
    // One box and one row with the same text: the failure is shown to the user and logged once,
    // without a second row for the result code.
    ASSERT_EQ(context_.boxes.size(), 1u);
    const std::vector<LogRecord> logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].message, context_.boxes[0]);
    // Compares just the first six characters of the format, so whatever is filled in behind them
    // does not matter.
    EXPECT_EQ(logs[0].message.compare(0, 6, std::string(kNotRestoredFormat, 6)), 0);
    EXPECT_EQ(logs[0].path, container);
}

TEST_F(CoderDecrypt, OldContainersGetTheirNameFromTheFileAndTheStoredExtension) {
    // The result is named after the container file plus the stored extension. A "$" with two
    // characters behind it is dropped from the end, so "report$Kq" gives "report.doc", while
    // "ab$c" has only one character there and keeps it all.
    struct Case {
        const char* file;
        uint8_t version;
        const char* extension;
        const char* lands;
    } cases[] = {
        {"report$Kq.wlk", 3, ".doc", "report.doc"},
        {"ab$c.wlk", 3, ".doc", "ab$c.doc"},
        {"plain.wlk", 2, ".txt", "plain.txt"},
        // The stored extension is outside input as well.
        {"esc.wlk", 3, "\\..\\x.txt", "esc.\\..\\x.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        codec_test::OldContainerForm form;
        form.version = c.version;
        form.extension = c.extension;
        form.content = Bytes("old content");
        const std::string container = WriteForm(c.file, form);
        EXPECT_EQ(coder_->DecryptOneFile(container, out_, 0), 0);
        const Names files = OutFiles();
        ASSERT_EQ(files.size(), 1u);
        // A directory entry cannot have a backslash in its name, so for the last case the file's
        // name is left open. What counts is that exactly one file appeared inside the output
        // folder, with the right content.
        if (std::string(c.lands).find('\\') == std::string::npos) {
            EXPECT_EQ(files[0], c.lands);
        }
        EXPECT_EQ(ReadFileBytes(out_ + "\\" + files[0]), "old content");
        DeleteFileA((out_ + "\\" + files[0]).c_str());
    }
}

TEST_F(CoderDecrypt, AnOldContainerThatFailsIsLoggedWithItsReasonAndThenItsCode) {
    codec_test::OldContainerForm form;
    form.version = 3;
    form.content = Bytes("old content");
    // Written with another digest than the one loaded, so the key check in the header cannot
    // match.
    const std::string container = WriteForm("other.wlk", form, kSelfExtractorDigest);
    const std::string bytes = ReadFileBytes(container);
    EXPECT_EQ(coder_->DecryptOneFile(container, out_, 0), -1);
    const std::vector<LogRecord> logs = Logs();
    ASSERT_EQ(logs.size(), 2u);
    // Both texts are spelled out instead of being taken from CoderResultMessage, so a change in
    // the wording or in the order of the two rows fails here.
    EXPECT_EQ(logs[0].message, "The password is unmatched.  The decryption failed.");
    EXPECT_EQ(logs[0].path, container);
    EXPECT_EQ(logs[1].message, "The system could not obtain a file path ( null ).  The encryption failed.");
    EXPECT_EQ(logs[1].path, container);
    EXPECT_TRUE(OutFiles().empty());
    EXPECT_EQ(ReadFileBytes(container), bytes);
}

TEST_F(CoderDecrypt, UnpackingCodesForMissingAndBrokenIntermediateFiles) {
    EXPECT_EQ(coder_->UnpackIntermediate(Path("none.qpz"), 0), -28);
    // Starts with the two letters a ZIP signature starts with but has no archive structure behind
    // them, so the file opens and then fails as corrupted, -32.
    const std::string broken = Write("broken.qpz", "PK but not really a zip archive");
    EXPECT_EQ(coder_->UnpackIntermediate(broken, 0), -32);
    EXPECT_FALSE(Exists(broken)) << "the intermediate file never stays";
    // -27 belongs to packing and is not produced by this test; only its wording is checked along
    // with the others.
    const std::string texts[] = {CoderResultMessage(-28, ""), CoderResultMessage(-29, ""), CoderResultMessage(-32, ""),
                                 CoderResultMessage(-27, "")};
    EXPECT_EQ(texts[0], "The decryption failed.  The system could not obtain a decompressing intermediate file. "
                        "There could be an error in the folder.");
    EXPECT_EQ(texts[1], "The decryption failed.  The system could not open a decompressing intermediate file. "
                        "There could be an error in the folder.");
    EXPECT_EQ(texts[2], "The decryption failed.  The compressed intermediate file is corrupted.");
    EXPECT_EQ(texts[3], "The file compression error occurred.  Please uncheck \"Compress encrypted files\" and retry.");
    // Held open by another program without sharing: it exists but cannot be opened.
    const std::string held = Write("held.qpz", "PK");
    // Share mode 0 makes every further open fail while this handle lives. It is closed when the
    // test body ends, before TearDown removes the folders.
    UniqueHandle holder(CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // Without the lock the two bytes "PK" would be opened and judged as a broken archive, so the
    // code below would say nothing about files that cannot be opened.
    ASSERT_TRUE(holder);
    EXPECT_EQ(coder_->UnpackIntermediate(held, 0), -29);
}

}  // namespace
}  // namespace coder_test
