/*
 * Runs whole self-extractors through the stub's extraction and checks its return value, the boxes
 * shown and what is left in the folders. A payload is built as a ZIP, encrypted into a container,
 * appended to the real stub and run by RunStub against fresh folders. Besides good archives the
 * tests feed in damaged programs, odd entry names, files that already exist and archives with
 * false fields. A recurring check is that the program's folder ends up with Holiday.exe alone, so
 * neither the container's copy nor a decrypted archive stays behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sfxstub/decoder/stub_texts.h"
#include "tests/codec/old_container_writer.h"
#include "tests/sfxstub/sfx_run.h"

using namespace sfx_test;
using Names = std::vector<std::string>;

namespace {

const char kPassword[] = "correct horse";

// One text that compresses well and one block of noise inside a folder. Unpacked they list as
// three names, "a.txt", "sub\" and "sub\b.bin", which is the 3 other tests count.
Bytes TwoFiles() { return BuildZip({{"a.txt", Bytes(3000, 'a')}, {"sub\\b.bin", NoiseBytes(90000, 2)}}); }

// Uses the defaults of PayloadContainer: stored as Holiday.qpz, shareable, not compressed.
Bytes Program(const Bytes& zip, const std::string& password = kPassword) {
    return Assemble(StubBytes(), "Holiday.qpz.xnk", PayloadContainer(zip, password));
}

TEST(StubExtract, UnpacksFilesAndFoldersIntoTheChosenFolder) {
    SfxFolders f;
    const RunResult r = RunStub(f, Program(TwoFiles()), kPassword);
    EXPECT_EQ(r.extract, 1) << r.prompts.Texts();
    EXPECT_TRUE(r.prompts.shown.empty()) << r.prompts.Texts();
    EXPECT_EQ(SfxFolders::List(f.out), (Names{"a.txt", "sub\\", "sub\\b.bin"}));
    EXPECT_TRUE(ReadFileBytes(f.out + "\\sub\\b.bin") == NoiseBytes(90000, 2));
    // Neither the copy of the container nor the archive stays behind.
    EXPECT_EQ(SfxFolders::List(f.prog), (Names{"Holiday.exe"}));

    // The entry's time is the file's last write time.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // The way back from file time to DOS time: ZIP entries hold local time, so the UTC time of the
    // file is converted first, then packed with the date in the high half.
    ASSERT_TRUE(GetFileAttributesExA((f.out + "\\a.txt").c_str(), GetFileExInfoStandard, &data));
    FILETIME local = {};
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    WORD date = 0, time = 0;
    FileTimeToDosDateTime(&local, &date, &time);
    EXPECT_EQ((static_cast<uint32_t>(date) << 16) | time, ZipFixtureEntry().dosDateTime);
}

// Bad input: each ends with a message and leaves nothing in the chosen folder (nor beside it).
TEST(StubExtract, BadInputEndsWithAMessageAndNoOutput) {
    const Bytes good = Program(TwoFiles());
    const Parts parts = TakeApart(good);
    ASSERT_TRUE(parts.ok) << parts.why;

    // Half of the container is missing while the size record still gives the full size, so the
    // payload would run past the end of the file.
    Bytes truncated(good.begin(), good.end() - static_cast<std::ptrdiff_t>(parts.container.size() / 2));
    // One byte more than really follows, the smallest overrun.
    Bytes sizePastEnd = Assemble(StubBytes(), StandardRecords("Holiday.qpz.xnk", parts.container.size() + 1), parts.container);
    Bytes damaged = good;
    // The length stays right, so the payload is found and copied; the flipped bit shows up during
    // decryption and the dialog stays open for another attempt.
    damaged[damaged.size() - 200] ^= 0x40;
    Bytes unpatched = StubBytes();
    Bytes notShareable = Assemble(StubBytes(), "Holiday.qpz.xnk", PayloadContainer(TwoFiles(), kPassword, "Holiday.qpz", false));
    Bytes empty = Program(BuildZip({}));
    // L is 0 and the container follows at once: without a name and a size the payload cannot be
    // located.
    Bytes noRecords = Assemble(StubBytes(), std::vector<Record>{}, parts.container);
    Bytes badName = Assemble(StubBytes(), StandardRecords("..", parts.container.size()), parts.container);

    struct Case {
        const char* what;
        // A pointer, so the table does not copy whole programs; the buffers above must outlive it.
        const Bytes* program;
        const char* password;
        int extract;       // 1 ends the program, 0 keeps the dialog for another attempt
        std::string text;  // the start of the one message shown
    };
    const Case cases[] = {
        {"program cut in the container", &truncated, kPassword, 1, stub_text::kPayloadMissing},
        {"size past the end of the program", &sizePastEnd, kPassword, 1, stub_text::kPayloadMissing},
        {"no records", &noRecords, kPassword, 1, stub_text::kPayloadMissing},
        {"record name that reduces to nothing", &badName, kPassword, 1, stub_text::kPayloadMissing},
        {"plain stub, nothing appended", &unpatched, kPassword, 1, stub_text::kPayloadMissing},
        {"damaged container", &damaged, kPassword, 0, kStubDecryptTexts.altered},
        {"wrong password", &good, "Correct horse", 0, stub_text::kPasswordUnmatched},
        {"payload of the non-shareable kind", &notShareable, kPassword, 1, stub_text::kNotShareable},
        {"empty archive", &empty, kPassword, 1, stub_text::kEmptyArchive},
        {"empty password", &good, "", 0, stub_text::kNoPassword},
    };
    for (const Case& c : cases) {
        // New folders for each case, so leftovers of one cannot hide or cause a failure in the
        // next.
        SfxFolders f;
        const RunResult r = RunStub(f, *c.program, c.password);
        EXPECT_EQ(r.extract, c.extract) << c.what;
        ASSERT_EQ(r.prompts.shown.size(), 1u) << c.what << "\n" << r.prompts.Texts();
        EXPECT_EQ(r.prompts.shown[0].text.substr(0, c.text.size()), c.text) << c.what;
        EXPECT_EQ(SfxFolders::List(f.out), Names{}) << c.what;
        EXPECT_EQ(SfxFolders::List(f.prog), Names{"Holiday.exe"}) << c.what;
        // Listing the common root also catches files written beside the chosen folder.
        EXPECT_EQ(SfxFolders::List(f.root), (Names{"out\\", "prog\\", "prog\\Holiday.exe"})) << c.what;
    }
}

TEST(StubExtract, DecryptionFailuresUseTheirCaption) {
    SfxFolders f;
    const RunResult r = RunStub(f, Program(TwoFiles()), "wrong");
    ASSERT_EQ(r.prompts.shown.size(), 1u);
    EXPECT_EQ(r.prompts.shown[0].caption, stub_text::kDecryptCaption);
    EXPECT_EQ(r.prompts.shown[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    // The next attempt copies the payload again and succeeds.
    const RunResult again = RunStub(f, Program(TwoFiles()), kPassword);
    EXPECT_EQ(again.extract, 1) << again.prompts.Texts();
    EXPECT_EQ(SfxFolders::List(f.out).size(), 3u);
}

TEST(StubExtract, EntryNamesStayInsideTheChosenFolder) {
    SfxFolders f;
    // Parent steps, drive and leading backslash are dropped, not resolved: "sub/../../d.txt"
    // becomes "sub\d.txt" and not a file two levels up.
    const Bytes zip = BuildZip({{"..\\a.txt", {'a'}}, {"C:\\b.txt", {'b'}}, {"\\c.txt", {'c'}},
                                {"sub/../../d.txt", {'d'}}, {"..\\..\\..\\..\\..\\e.txt", {'e'}}});
    const RunResult r = RunStub(f, Program(zip), kPassword);
    EXPECT_EQ(r.extract, 1) << r.prompts.Texts();
    EXPECT_EQ(SfxFolders::List(f.out), (Names{"a.txt", "b.txt", "c.txt", "e.txt", "sub\\", "sub\\d.txt"}));
    // The folders out and prog, Holiday.exe, and the six names in out. One more would be a file
    // that got outside.
    EXPECT_EQ(SfxFolders::List(f.root).size(), 2u + 1u + 6u);
}

TEST(StubExtract, RefusedAndDamagedEntriesAskWhetherToGoOn) {
    const Bytes first = NoiseBytes(5000, 7), third = Bytes(100, '3');
    // `false` stores an entry without compression. A flipped byte in stored data gives a plain CRC
    // mismatch, where a deflate stream might break while it is being read. CON is refused because
    // it is a device name.
    Bytes zip = BuildZip({{"first.bin", first, false}, {"second.bin", NoiseBytes(5000, 8), false}, {"CON", {'x'}},
                          {"fourth.txt", third}});
    zip[LocalDataOffset(zip, 1) + 10] ^= 1; // the second entry's data no longer fits its CRC

    struct Case {
        std::deque<int> answers;
        Names extracted;
        size_t questions;
    };
    // Yes goes on with the next entry, No ends the unpacking: after a No at second.bin the good
    // fourth.txt is not extracted either. Extract returns 1 in each case, and second.bin never
    // stays, although its data was there to write.
    const Case cases[] = {
        {{IDYES, IDYES}, {"first.bin", "fourth.txt"}, 2},
        {{IDNO}, {"first.bin"}, 1},
        {{IDYES, IDNO}, {"first.bin"}, 2},
    };
    for (const Case& c : cases) {
        SfxFolders f;
        const RunResult r = RunStub(f, Program(zip), kPassword, c.answers);
        EXPECT_EQ(r.extract, 1);
        EXPECT_EQ(SfxFolders::List(f.out), c.extracted) << r.prompts.Texts();
        ASSERT_EQ(r.prompts.shown.size(), c.questions) << r.prompts.Texts();
        const auto& q = r.prompts.shown[0];
        EXPECT_EQ(q.text, FormatText(stub_text::kEntryFailedFormat, "second.bin"));
        EXPECT_EQ(q.caption, stub_text::kErrorCaption);
        EXPECT_FALSE(q.owned); // the per-entry box has no owner
        if (c.questions > 1) {
            EXPECT_EQ(r.prompts.shown[1].text, FormatText(stub_text::kEntryFailedFormat, "CON"));
        }
        EXPECT_TRUE(ReadFileBytes(f.out + "\\first.bin") == first);
        EXPECT_EQ(SfxFolders::List(f.prog), Names{"Holiday.exe"}); // the archive is gone too
    }
}

// Each box about an entry names it: by its name as far as it can be read, else by its number.
TEST(StubExtract, EveryFailedEntryIsNamed) {
    // Filling the formats with an empty name gives the text in front of the name. Each case
    // appends the name or number it expects.
    const std::string readFailed = FormatText(stub_text::kEntryReadFailedFormat, "");
    const std::string failed = FormatText(stub_text::kEntryFailedFormat, "");
    // Numbers count from 1, so the entry after the two real ones is "3".
    const auto unnamed = [](const char* number) { return FormatText(stub_text::kUnnamedEntryFormat, number); };
    struct Case {
        const char* what;
        Bytes zip;
        std::vector<std::string> boxes; // each box's text starts with this
        Names out;
    };
    // With a count of 0xFFFF the two real entries are unpacked and the failed read of a third ends
    // the run after one box. With a false name length the first entry is still named by its
    // readable part and the second by its number.
    const Case cases[] = {
        {"count 0xFFFF", ZipWithMaxedField(MaxedField::EntryCount), {readFailed + unnamed("3")},
         {"first.txt", "second.txt"}},
        {"name length 0xFFFF", ZipWithMaxedField(MaxedField::NameLength),
         {readFailed + "first.txt", readFailed + unnamed("2")}, {}},
        {"extra length 0xFFFF", ZipWithMaxedField(MaxedField::ExtraLength), {readFailed + "first.txt"}, {}},
        {"an empty name", BuildZip({{"ok.txt", {'o'}}, {"", {'e'}}}), {failed + unnamed("2")}, {"ok.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty buffer would mean the fixture could not build the archive, and the checks below
        // would then test something else.
        ASSERT_FALSE(c.zip.empty());
        SfxFolders f;
        const RunResult r = RunStub(f, Program(c.zip), kPassword);
        EXPECT_EQ(r.extract, 1);
        ASSERT_EQ(r.prompts.shown.size(), c.boxes.size()) << r.prompts.Texts();
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(r.prompts.shown[i].text.substr(0, c.boxes[i].size()), c.boxes[i]) << r.prompts.Texts();
            EXPECT_EQ(r.prompts.shown[i].caption, stub_text::kErrorCaption);
        }
        EXPECT_EQ(SfxFolders::List(f.out), c.out);
    }
}

TEST(StubExtract, ExistingFilesAreAskedForOnce) {
    // One answer covers both existing files. With No they keep their old content, but c.txt, which
    // was not there before, is extracted all the same.
    for (const int answer : {IDNO, IDYES}) {
        SfxFolders f;
        ASSERT_TRUE(WriteFileBytes(f.out + "\\a.txt", {'o', 'l', 'd'}));
        std::filesystem::create_directories(f.out + "\\sub");
        ASSERT_TRUE(WriteFileBytes(f.out + "\\sub\\b.bin", {'o', 'l', 'd'}));
        const Bytes zip = BuildZip({{"a.txt", {'n'}}, {"sub\\b.bin", {'n'}}, {"c.txt", {'n'}}});
        const RunResult r = RunStub(f, Program(zip), kPassword, {answer});
        ASSERT_EQ(r.prompts.shown.size(), 1u) << r.prompts.Texts();
        EXPECT_EQ(r.prompts.shown[0].text, stub_text::kReplaceAllQuestion);
        EXPECT_EQ(r.prompts.shown[0].caption, stub_text::kConfirmCaption);
        const Bytes expected = answer == IDYES ? Bytes{'n'} : Bytes{'o', 'l', 'd'};
        EXPECT_TRUE(ReadFileBytes(f.out + "\\a.txt") == expected);
        EXPECT_TRUE(ReadFileBytes(f.out + "\\sub\\b.bin") == expected);
        EXPECT_TRUE(ReadFileBytes(f.out + "\\c.txt") == Bytes{'n'});
        EXPECT_EQ(SfxFolders::List(f.out).size(), 4u); // no leftovers of the replacing
    }
    // One entry: the singular question.
    SfxFolders f;
    ASSERT_TRUE(WriteFileBytes(f.out + "\\a.txt", {'o'}));
    const RunResult r = RunStub(f, Program(BuildZip({{"a.txt", {'n'}}})), kPassword, {IDNO});
    ASSERT_EQ(r.prompts.shown.size(), 1u);
    EXPECT_EQ(r.prompts.shown[0].text, stub_text::kReplaceThoseQuestion);
}

// An uncompressed payload is first decrypted to Holiday.qpz in the chosen folder, so a file of
// that name is in the way before any entry is unpacked. No stops with 0 and changes nothing. Yes
// gives the file up: the archive takes its place and is deleted after unpacking, so the name is
// missing from the list.
TEST(StubExtract, AnExistingArchiveNameIsAskedAboutFirst) {
    for (const int answer : {IDNO, IDYES}) {
        SfxFolders f;
        ASSERT_TRUE(WriteFileBytes(f.out + "\\Holiday.qpz", {'u', 's', 'e', 'r'}));
        const RunResult r = RunStub(f, Program(TwoFiles()), kPassword, {answer});
        ASSERT_GE(r.prompts.shown.size(), 1u);
        EXPECT_EQ(r.prompts.shown[0].text, FormatText(stub_text::kReplaceQuestionFormat, (f.out + "\\Holiday.qpz").c_str()));
        if (answer == IDNO) {
            EXPECT_EQ(r.extract, 0);
            EXPECT_EQ(SfxFolders::List(f.out), Names{"Holiday.qpz"});
            EXPECT_TRUE(ReadFileBytes(f.out + "\\Holiday.qpz") == (Bytes{'u', 's', 'e', 'r'}));
        } else {
            EXPECT_EQ(r.extract, 1);
            EXPECT_EQ(SfxFolders::List(f.out), (Names{"a.txt", "sub\\", "sub\\b.bin"}));
        }
    }
    // A wrong password after Yes: the user's file is still there.
    SfxFolders f;
    ASSERT_TRUE(WriteFileBytes(f.out + "\\Holiday.qpz", {'u'}));
    // Consent alone must not cost the user the file: it may be replaced once decryption has
    // succeeded, not before.
    const RunResult r = RunStub(f, Program(TwoFiles()), "wrong", {IDYES});
    EXPECT_EQ(r.extract, 0);
    EXPECT_TRUE(ReadFileBytes(f.out + "\\Holiday.qpz") == Bytes{'u'});
    EXPECT_EQ(SfxFolders::List(f.out), Names{"Holiday.qpz"});
}

// The container is copied beside the program under the name from its record. When that name is
// taken the run must still succeed, with the existing file neither overwritten nor deleted in the
// clean-up.
TEST(StubExtract, ACopyNameThatIsTakenIsLeftAlone) {
    SfxFolders f;
    ASSERT_TRUE(WriteFileBytes(f.prog + "\\Holiday.qpz.xnk", {'k', 'e', 'e', 'p'}));
    const RunResult r = RunStub(f, Program(TwoFiles()), kPassword);
    EXPECT_EQ(r.extract, 1) << r.prompts.Texts();
    EXPECT_TRUE(ReadFileBytes(f.prog + "\\Holiday.qpz.xnk") == (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(SfxFolders::List(f.prog), (Names{"Holiday.exe", "Holiday.qpz.xnk"}));
    EXPECT_EQ(SfxFolders::List(f.out).size(), 3u);
}

TEST(StubExtract, CompressedPayloadsUnpackThroughAHiddenArchive) {
    struct Case {
        const char* storedName;
        int extract;
        Names out;
        size_t messages;
    };
    // A compressed payload needs a stored name that ends in ".qpz" exactly: upper case or no
    // extension is refused with one message and no output.
    const Case cases[] = {
        {"Holiday.qpz", 1, {"a.txt", "sub\\", "sub\\b.bin"}, 0},
        {"Holiday.QPZ", 0, {}, 1}, // refused as a damaged header
        {"Holiday", 0, {}, 1},
    };
    for (const Case& c : cases) {
        SfxFolders f;
        const Bytes program = Assemble(StubBytes(), "x.xnk", PayloadContainer(TwoFiles(), kPassword, c.storedName, true, true));
        const RunResult r = RunStub(f, program, kPassword);
        EXPECT_EQ(r.extract, c.extract) << c.storedName;
        EXPECT_EQ(SfxFolders::List(f.out), c.out) << c.storedName;
        EXPECT_EQ(r.prompts.shown.size(), c.messages) << r.prompts.Texts();
    }
}

TEST(StubExtract, APayloadThatIsNoArchiveStaysAsItIs) {
    SfxFolders f;
    const Bytes report = NoiseBytes(12345, 3);
    // The stored name decides the name of the result; the record's name belongs to the container's
    // copy.
    const RunResult r = RunStub(f, Assemble(StubBytes(), "report.pdf.xnk", PayloadContainer(report, kPassword, "report.pdf")),
                                kPassword);
    EXPECT_EQ(r.extract, 1) << r.prompts.Texts();
    EXPECT_TRUE(r.prompts.shown.empty()) << r.prompts.Texts();
    EXPECT_EQ(SfxFolders::List(f.out), Names{"report.pdf"});
    EXPECT_TRUE(ReadFileBytes(f.out + "\\report.pdf") == report);
    // A missing file would fail here as well, since INVALID_FILE_ATTRIBUTES has each bit set, the
    // hidden one included.
    EXPECT_EQ(GetFileAttributesA((f.out + "\\report.pdf").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// The intermediate archive never replaces a file: with the user's own file of its name in the
// folder it goes under another name, and only that one is unpacked and deleted.
TEST(StubExtract, TheIntermediateArchiveLeavesAFileOfItsNameAlone) {
    SfxFolders f;
    ASSERT_TRUE(WriteFileBytes(f.out + "\\Holiday.qpz", {'u', 's', 'e', 'r'}));
    const Bytes program = Assemble(StubBytes(), "x.xnk", PayloadContainer(TwoFiles(), kPassword, "Holiday.qpz", true, true));
    const RunResult r = RunStub(f, program, kPassword);
    EXPECT_EQ(r.extract, 1) << r.prompts.Texts();
    EXPECT_TRUE(r.prompts.shown.empty()) << r.prompts.Texts(); // the check path is "Holiday": free
    EXPECT_EQ(SfxFolders::List(f.out), (Names{"Holiday.qpz", "a.txt", "sub\\", "sub\\b.bin"}));
    EXPECT_TRUE(ReadFileBytes(f.out + "\\Holiday.qpz") == (Bytes{'u', 's', 'e', 'r'}));
}

// Version 3 is refused with a single box, and afterwards neither folder holds anything new, not
// even the container's copy.
TEST(StubExtract, OldContainersAreRefusedBeforeAnyFileIsMade) {
    SfxFolders f;
    auto codec = codec_test::MakeCodec(nullptr, Hash(kPassword).c_str());
    codec_test::OldContainerForm form;
    form.version = 3;
    form.content = TwoFiles();
    form.shareable = true;
    const RunResult r = RunStub(f, Assemble(StubBytes(), "old.wlk", codec_test::BuildOldContainer(*codec, form)), kPassword);
    ASSERT_EQ(r.prompts.shown.size(), 1u) << r.prompts.Texts();
    EXPECT_EQ(SfxFolders::List(f.out), Names{});
    EXPECT_EQ(SfxFolders::List(f.prog), Names{"Holiday.exe"});
}

} // namespace

namespace {

// Overwrites four bytes in place, lowest first, as ZIP fields are stored. The field must lie
// inside `b`; the buffer does not grow.
void PutLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The archive of TwoFiles with its end record (the last 22 bytes) changed.
Bytes WithEndRecord(void (*change)(Bytes& zip, size_t end)) {
    Bytes zip = TwoFiles();
    // 22 bytes is an end record without a comment, so `end` is the offset of its signature. The
    // lambdas passed in capture nothing, which lets them convert to the plain function pointer.
    change(zip, zip.size() - 22);
    return zip;
}

// A payload the stub cannot unpack whole: refused with a message, and neither the decrypted
// archive (hidden or not) nor anything made for a refused entry stays behind.
TEST(StubExtract, HostilePayloadsAreRefusedAndLeaveNoPlainData) {
    // In the end record, +16 is the offset of the central directory and +12 its size. Either one
    // reaching 100 bytes past the file has to be noticed before an entry is read.
    const Bytes offsetPastEnd = WithEndRecord([](Bytes& z, size_t end) { PutLe32(z, end + 16, static_cast<uint32_t>(z.size() + 100)); });
    const Bytes sizePastEnd = WithEndRecord([](Bytes& z, size_t end) { PutLe32(z, end + 12, static_cast<uint32_t>(z.size() + 100)); });
    // Leaves 12 of the record's 22 bytes, so no complete end record can be found.
    const Bytes cutShort = WithEndRecord([](Bytes& z, size_t) { z.resize(z.size() - 10); });
    // All ones in the two entry counts, the size and the offset send a reader to the ZIP64
    // records, which this archive does not have.
    const Bytes zip64Claim = WithEndRecord([](Bytes& z, size_t end) {
        PutLe16(z, end + 8, 0xFFFF);
        PutLe16(z, end + 10, 0xFFFF);
        PutLe32(z, end + 12, 0xFFFFFFFF);
        PutLe32(z, end + 16, 0xFFFFFFFF);
    });
    // An empty archive is the end record alone, starting at 0, so the field offsets apply
    // directly. It now claims one entry with a directory of 46 + 5 bytes, a fixed header and a
    // five-letter name, where nothing precedes the record.
    Bytes endRecordOnly = BuildZip({});
    PutLe16(endRecordOnly, 8, 1);
    PutLe16(endRecordOnly, 10, 1);
    PutLe32(endRecordOnly, 12, 46 + 5);

    std::string deep;
    // The name comes to 120 * 2 + 5 = 245 characters before the chosen folder's path goes in
    // front. The entry must fail without leaving some of its d folders behind.
    for (int i = 0; i < 120; ++i) deep += "d\\";
    deep += "x.txt";
    ZipFixtureEntry folderBit{"claims-folder", Bytes(100, 'f')};
    // 0x10 is the directory attribute. Here it contradicts the 100 bytes of data, and the entry
    // has to be refused rather than turned into a folder with its data dropped.
    folderBit.externalAttributes = 0x10;
    ZipFixtureEntry allBits{"all-bits", Bytes(100, 'g')};
    allBits.externalAttributes = 0xFFFFFFFF;
    ZipFixtureEntry emptyFolder{"empty", {}, false};
    emptyFolder.externalAttributes = 0x10; // no data: a folder as its attribute says
    const ZipFixtureEntry namedDeflated{"dir/", Bytes(960, 'd')};
    ZipFixtureEntry namedWithBit{"dir/", Bytes(100, 'e'), false};
    namedWithBit.externalAttributes = 0x10;
    const ZipFixtureEntry namedBackslash{"dir\\", Bytes(100, 'h')};
    const ZipFixtureEntry namedEmptyDeflated{"dir/", {}}; // the 2-byte deflate stream of nothing
    const ZipFixtureEntry namedEmptyStored{"dir/", {}, false};
    const ZipFixtureEntry ok{"ok.txt", Bytes(10, 'o')};
    Bytes damagedInFolder = BuildZip({{"new\\deeper\\damaged.bin", NoiseBytes(5000, 9), false}, ok});
    // The data is stored, so this is a CRC failure that shows after new\deeper had to be made for
    // the file. Those folders must be gone again.
    damagedInFolder[LocalDataOffset(damagedInFolder, 0) + 10] ^= 1;

    // The same text as for a missing payload, but here Extract returns 0: the container was found
    // and decrypted, and the archive inside it turned out to be unusable.
    const std::string unreadable = stub_text::kPayloadMissing;
    const std::string headerWrong = stub_text::kHeaderWrong;
    const std::string cannotWrite = "The decryption failed.  The self extractor could not write";
    struct Case {
        const char* what;
        Bytes zip;
        std::string storedName;
        bool compressed;
        int extract;
        std::vector<std::string> texts; // the start of each box shown, in order
        Names out;
    };
    const std::string failed = "The self extractor failed to decrypt the following file.";
    std::vector<Case> cases;
    // Both forms run because they leave different things to clean up: an uncompressed payload
    // becomes a visible archive, a compressed one a hidden intermediate file.
    for (const bool compressed : {false, true}) {
        cases.push_back({"directory offset past the end", offsetPastEnd, "Holiday.qpz", compressed, 0, {unreadable}, {}});
        cases.push_back({"directory size past the end", sizePastEnd, "Holiday.qpz", compressed, 0, {unreadable}, {}});
        cases.push_back({"archive cut short", cutShort, "Holiday.qpz", compressed, 0, {unreadable}, {}});
        cases.push_back({"end record only, claiming an entry", endRecordOnly, "Holiday.qpz", compressed, 0, {unreadable}, {}});
        cases.push_back({"ZIP64 claim without its records", zip64Claim, "Holiday.qpz", compressed, 0, {unreadable}, {}});
    }
    cases.push_back({"compressed, no intermediate extension", TwoFiles(), "Holiday.zip", true, 0, {headerWrong}, {}});
    cases.push_back({"compressed, name without a dot", TwoFiles(), "Holiday", true, 0, {headerWrong}, {}});
    cases.push_back({"compressed, upper-case extension", TwoFiles(), "Holiday.QPZ", true, 0, {headerWrong}, {}});
    // 296 + 4 = 300 characters, more than the 255 Windows allows for one file name, so creating
    // the output fails whether or not the payload is compressed.
    cases.push_back({"compressed, 300 characters", TwoFiles(), std::string(296, 'h') + ".qpz", true, 0, {cannotWrite}, {}});
    cases.push_back({"uncompressed, 300 characters", TwoFiles(), std::string(296, 'h') + ".qpz", false, 0, {cannotWrite}, {}});
    // The same attribute with two outcomes: refused on the entry with data, made into a folder for
    // the one without.
    cases.push_back({"folder attribute on an entry with data", BuildZip({folderBit, emptyFolder, ok}), "Holiday.qpz", false,
                     1, {failed}, {"empty\\", "ok.txt"}});
    cases.push_back({"every attribute bit on an entry with data", BuildZip({allBits, ok}), "Holiday.qpz", true, 1,
                     {failed}, {"ok.txt"}});
    // A folder by its name that carries data is named in the box: nothing is made for it.
    const std::string failedDir = FormatText(stub_text::kEntryFailedFormat, "dir/");
    // A trailing slash names a folder, so data under such a name is refused even without the
    // folder attribute.
    cases.push_back({"named as a folder, deflated data", BuildZip({namedDeflated, ok}), "Holiday.qpz", true, 1,
                     {failedDir}, {"ok.txt"}});
    cases.push_back({"named as a folder with the folder attribute, stored data", BuildZip({namedWithBit, ok}),
                     "Holiday.qpz", false, 1, {failedDir}, {"ok.txt"}});
    cases.push_back({"named as a folder by a backslash, data", BuildZip({namedBackslash, ok}), "Holiday.qpz", true, 1,
                     {FormatText(stub_text::kEntryFailedFormat, "dir\\")}, {"ok.txt"}});
    // What counts is the unpacked size: two bytes of deflate stream that yield nothing still make
    // a folder, and no box is shown.
    cases.push_back({"named as a folder, a deflate stream of nothing", BuildZip({namedEmptyDeflated, ok}),
                     "Holiday.qpz", true, 1, {}, {"dir\\", "ok.txt"}});
    cases.push_back({"named as a folder, stored empty", BuildZip({namedEmptyStored, ok}), "Holiday.qpz", false, 1,
                     {}, {"dir\\", "ok.txt"}});
    cases.push_back({"damaged entry in folders of its own", damagedInFolder, "Holiday.qpz", false, 1, {failed}, {"ok.txt"}});
    cases.push_back({"entry 120 folders deep", BuildZip({{deep, Bytes(10, 'x')}, ok}), "Holiday.qpz", false, 1,
                     {failed}, {"ok.txt"}});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.compressed ? " (compressed)" : ""));
        ASSERT_FALSE(c.zip.empty());
        SfxFolders f;
        const Bytes program =
            Assemble(StubBytes(), "x.xnk", PayloadContainer(c.zip, kPassword, c.storedName, true, c.compressed));
        // Without scripted answers each question gets Yes, so ok.txt behind a refused entry is
        // still unpacked and shows that the run went on.
        const RunResult r = RunStub(f, program, kPassword);
        EXPECT_EQ(r.extract, c.extract);
        EXPECT_EQ(r.prompts.shown.size(), c.texts.size()) << r.prompts.Texts();
        // Bounded by both lists, because a differing count is reported above without leaving the
        // test.
        for (size_t i = 0; i < c.texts.size() && i < r.prompts.shown.size(); ++i) {
            EXPECT_EQ(r.prompts.shown[i].text.substr(0, c.texts[i].size()), c.texts[i]) << r.prompts.Texts();
        }
        // Covers the decrypted archive too: under its stored name or another one, it would appear
        // in this list, since hidden files are listed as well.
        EXPECT_EQ(SfxFolders::List(f.out), c.out);
        EXPECT_EQ(SfxFolders::List(f.prog), Names{"Holiday.exe"});
    }
}

} // namespace
