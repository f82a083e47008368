/*
 * Runs the ZIP reader over archives held in memory: whole ones, ones with single fields
 * overwritten, and bytes that are no archive. A reader is opened on a source, First and Next step
 * through the entries, and Extract sends the current entry's data to a sink. The tests keep apart
 * three kinds of failure: an archive that does not open, a step that cannot read its entry, and an
 * entry whose data cannot be extracted.
 */
#include "common/zip/zip_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/zip_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Collects what an entry unpacks to and can play a full disk by refusing data past a limit.
class VectorSink : public ZipSink {
public:
    explicit VectorSink(size_t refuseAfter = SIZE_MAX) : refuseAfter_(refuseAfter) {}
    bool Write(const void* data, uint32_t size) override {
        // A chunk that would pass the limit is refused whole: with 90000 bytes held and a limit of
        // 100000, a chunk of 16384 adds nothing. What was taken before stays.
        if (bytes.size() + size > refuseAfter_) return false;
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return true;
    }
    Bytes bytes;

private:
    size_t refuseAfter_;
};

// When the result is not Ok, the data may be just the part that arrived before the failure.
struct Unpacked {
    ZipEntry entry;
    Bytes data;
    ZipExtract result;
};

// Every entry of an archive in order, with what extracting it gave.
std::vector<Unpacked> UnpackAll(const Bytes& zip, bool* opened = nullptr) {
    std::vector<Unpacked> out;
    MemoryZipSource source(zip.data(), zip.size());
    ZipReader reader;
    const bool ok = reader.Open(source);
    // Tells an archive without entries from one that did not open, since both give an empty list.
    if (opened != nullptr) *opened = ok;
    if (!ok) return out;
    ZipEntry e;
    // A damaged step ends the loop just as the end does, so callers check how many entries came
    // back.
    for (ZipStep step = reader.First(&e); step == ZipStep::Entry; step = reader.Next(&e)) {
        VectorSink sink;
        // A failed extraction is recorded and the walk goes on, which lets a test look at the
        // entries behind a damaged one.
        const ZipExtract r = reader.Extract(sink);
        out.push_back({e, sink.bytes, r});
    }
    return out;
}

TEST(ZipReader, ReadsEntriesInOrderWithTheirData) {
    const Bytes big = NoiseBytes(200000, 1);
    const Bytes text(70000, 'x');
    ZipFixtureEntry hidden{"sub\\hidden.bin", {1, 2, 3}};
    hidden.externalAttributes = 0x02 | 0x20;
    ZipFixtureEntry unixMade{"unix.txt", {'u'}};
    unixMade.versionMadeBy = 0x0314;
    // The low byte carries a DOS attribute bit too; the reader is expected to drop it along with
    // the Unix mode, because the entry was not made on a DOS host.
    unixMade.externalAttributes = 0x81A40000u | 0x01;
    const Bytes zip = BuildZip({{"big.bin", big, false}, {"text.txt", text}, {"empty.txt", {}}, hidden,
                                {"folder/", {}}, unixMade});
    ASSERT_FALSE(zip.empty());

    MemoryZipSource source(zip.data(), zip.size());
    ZipReader reader;
    ASSERT_TRUE(reader.Open(source));
    EXPECT_EQ(reader.EntryCount(), 6u);
    ZipEntry e;
    ASSERT_EQ(reader.First(&e), ZipStep::Entry);
    EXPECT_EQ(e.name, "big.bin");
    EXPECT_EQ(e.size, big.size());
    EXPECT_EQ(e.compressedSize, big.size()); // stored
    EXPECT_EQ(e.dosDateTime, 0x5A8E6C21u);
    std::vector<uint64_t> steps;
    VectorSink sink;
    // Progress gives the bytes done so far and the entry's full size, and its last report must
    // reach that size.
    EXPECT_EQ(reader.Extract(sink, [&](uint64_t done, uint64_t size) {
        EXPECT_EQ(size, big.size());
        steps.push_back(done);
    }), ZipExtract::Ok);
    EXPECT_TRUE(sink.bytes == big);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), big.size());

    const std::vector<Unpacked> all = UnpackAll(zip);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_TRUE(all[1].data == text);
    // Shows that this entry really was deflated, so both ways of storing data are covered.
    EXPECT_LT(all[1].entry.compressedSize, text.size());
    EXPECT_EQ(all[2].entry.size, 0u);
    EXPECT_EQ(all[2].result, ZipExtract::Ok);
    EXPECT_EQ(all[3].entry.name, "sub\\hidden.bin");
    EXPECT_EQ(all[3].entry.attributes, 0x22u);
    EXPECT_FALSE(all[3].entry.isFolder);
    EXPECT_TRUE(all[4].entry.isFolder);
    EXPECT_EQ(all[5].entry.attributes, 0u); // Unix permission bits are no DOS attributes
    for (const Unpacked& u : all) EXPECT_EQ(u.result, ZipExtract::Ok) << u.entry.name;
}

// Which folder entries carry data the unpackers would drop: a folder by its name or attribute
// with an uncompressed size, or the attribute on a file's name with any stored bytes.
TEST(ZipReader, FolderEntriesThatCarryDataAreTold) {
    struct Case {
        const char* what;
        ZipFixtureEntry entry;
        uint32_t attributes;
        uint64_t compressedSize; // as read back
        bool claims;
    } cases[] = {
        {"named folder, deflated data", {"dir/", Bytes(960, 'd')}, 0x20, 0, true},
        {"named folder, attribute, stored data", {"dir/", Bytes(100, 'e'), false}, 0x10, 100, true},
        {"named by a backslash, data", {"dir\\", Bytes(100, 'h')}, 0x20, 0, true},
        {"attribute on a file's name, data", {"claims", Bytes(100, 'f')}, 0x10, 0, true},
        {"named folder, a deflate stream of nothing", {"dir/", {}}, 0x20, 2, false},
        {"named folder, stored empty", {"dir/", {}, false}, 0x10, 0, false},
        {"attribute on a file's name, no data", {"empty", {}, false}, 0x10, 0, false},
        {"a file", {"file.txt", Bytes(100, 'g')}, 0x20, 0, false},
        {"an empty file", {"file.txt", {}, false}, 0x20, 0, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The attributes stand in a column of their own and are put into the entry here, which is
        // why the table is not const.
        c.entry.externalAttributes = c.attributes;
        const std::vector<Unpacked> all = UnpackAll(BuildZip({c.entry}));
        ASSERT_EQ(all.size(), 1u);
        // Zero in the table means the size is not checked: for deflated data it depends on the
        // compressor.
        if (c.compressedSize != 0) {
            EXPECT_EQ(all[0].entry.compressedSize, c.compressedSize);
        }
        EXPECT_EQ(ClaimsFolderWithData(all[0].entry), c.claims);
    }
}

TEST(ZipReader, AnEmptyArchiveHasNoEntries) {
    const Bytes zip = BuildZip({});
    // The end record alone. This also rules out a failed build, which would give no bytes at all.
    ASSERT_EQ(zip.size(), 22u);
    MemoryZipSource source(zip.data(), zip.size());
    ZipReader reader;
    ASSERT_TRUE(reader.Open(source));
    EXPECT_EQ(reader.EntryCount(), 0u);
    // The entry pointer may be null when just the step matters.
    EXPECT_EQ(reader.First(nullptr), ZipStep::End);
}

TEST(ZipReader, RefusesWhatIsNoArchive) {
    const Bytes zip = BuildZip({{"a.txt", Bytes(100, 'a')}});
    // The end record stands at the very end of an archive, so cutting one byte off damages it and
    // cutting half off removes it.
    const Bytes cases[] = {
        {},
        Bytes(10, 0),
        NoiseBytes(5000, 2),
        Bytes(zip.begin(), zip.end() - 1),                  // end record cut
        Bytes(zip.begin(), zip.begin() + zip.size() / 2),  // half an archive
    };
    for (const Bytes& bytes : cases) {
        // Starts as true so that a flag that was never written fails the test.
        bool opened = true;
        UnpackAll(bytes, &opened);
        EXPECT_FALSE(opened) << bytes.size();
    }
}

TEST(ZipReader, DamagedEntriesFailAlone) {
    // The first entry is stored and the second deflated. The second is the one that gets damaged,
    // with a good entry on either side of it.
    const Bytes one = NoiseBytes(3000, 3), two(5000, 't');
    const Bytes good = BuildZip({{"one.bin", one, false}, {"two.txt", two}, {"three.txt", {'3'}}});
    ASSERT_FALSE(good.empty());

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        ZipExtract second;
    };
    const size_t central = CentralDirectoryOffset(good);
    // A central record has 46 fixed bytes before its name. Counted from its start, the CRC is at
    // 16, the compressed size at 20, the full size at 24 and the local header offset at 42.
    const size_t secondCentral = central + 46 + 7; // behind the first record and its name "one.bin"
    const Case cases[] = {
        {"deflate data changed", LocalDataOffset(good, 1) + 2, 0xA5, 1, ZipExtract::Damaged},
        {"stated size above the data", secondCentral + 24, 5001, 4, ZipExtract::Damaged},
        {"stated size below the data", secondCentral + 24, 4999, 4, ZipExtract::Damaged},
        {"CRC wrong", secondCentral + 16, 0x12345678, 4, ZipExtract::Damaged},
        {"compressed size past the end", secondCentral + 20, 0xFFFFFFF0u, 4, ZipExtract::Damaged},
        {"local header offset past the end", secondCentral + 42, 0x7FFFFFF0u, 4, ZipExtract::Damaged},
    };
    for (const Case& c : cases) {
        Bytes zip = good;
        // Writes the value low byte first, as ZIP stores numbers: 5001 in four bytes becomes 89 13
        // 00 00.
        for (int i = 0; i < c.width; ++i) zip[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
        const std::vector<Unpacked> all = UnpackAll(zip);
        // The damage leaves the lengths of the directory records alone, so all three entries can
        // still be stepped to.
        ASSERT_EQ(all.size(), 3u) << c.what;
        EXPECT_EQ(all[0].result, ZipExtract::Ok) << c.what;
        EXPECT_TRUE(all[0].data == one) << c.what;
        EXPECT_EQ(all[1].result, c.second) << c.what;
        // Even with a stated size of 5001, no more than the 5000 real bytes may reach the sink.
        EXPECT_LE(all[1].data.size(), two.size()) << c.what;
        EXPECT_EQ(all[2].result, ZipExtract::Ok) << c.what;
    }
}

TEST(ZipReader, AStatedCountAboveTheEntriesEndsAtTheLastOne) {
    Bytes zip = BuildZip({{"a", {'a'}}, {"b", {'b'}}});
    // The counts have two bytes, low byte first; changing the low one turns 2 into 9.
    zip[zip.size() - 22 + 8] = 9; // entries on this disk
    zip[zip.size() - 22 + 10] = 9; // entries in all
    MemoryZipSource source(zip.data(), zip.size());
    ZipReader reader;
    ASSERT_TRUE(reader.Open(source));
    int entries = 0;
    ZipStep step = reader.First(nullptr);
    // The cap of 100 ends the test if the reader should never stop.
    for (; step == ZipStep::Entry && entries < 100; step = reader.Next(nullptr)) ++entries;
    EXPECT_EQ(entries, 2);
    // Seven promised entries are not there, so the walk must not finish as if the archive were
    // complete.
    EXPECT_EQ(step, ZipStep::Damaged);
}

// A step that cannot read its entry still tells which one it is: its number, and its name as far
// as the name could be read.
TEST(ZipReader, DamagedStepsGiveTheEntrysNumberAndWhatIsReadableOfItsName) {
    struct Step {
        ZipStep step;
        uint64_t number;
        std::string nameStart; // the name begins with this; "" when it has none
    };
    struct Case {
        const char* what;
        MaxedField field;
        std::vector<Step> steps;
    };
    // Each list gives the steps in order up to the end. A damaged step need not be the last: with
    // the name length maxed, a second damaged step follows.
    const Case cases[] = {
        {"count 0xFFFF", MaxedField::EntryCount,
         {{ZipStep::Entry, 1, "first.txt"}, {ZipStep::Entry, 2, "second.txt"}, {ZipStep::Damaged, 3, ""}}},
        // The stated length runs on into the next record.
        {"name length 0xFFFF", MaxedField::NameLength,
         {{ZipStep::Damaged, 1, "first.txtPK"}, {ZipStep::Damaged, 2, ""}}},
        {"extra length 0xFFFF", MaxedField::ExtraLength, {{ZipStep::Damaged, 1, "first.txt"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes zip = ZipWithMaxedField(c.field);
        MemoryZipSource source(zip.data(), zip.size());
        ZipReader reader;
        ASSERT_TRUE(reader.Open(source));
        ZipEntry e;
        // A step that left the old name in place would show up as this text.
        e.name = "stale";
        ZipStep step = reader.First(&e);
        for (const Step& expected : c.steps) {
            ASSERT_EQ(step, expected.step);
            EXPECT_EQ(e.number, expected.number);
            // A whole entry's name is all of it; a damaged one's may run on.
            if (step == ZipStep::Entry || expected.nameStart.empty()) {
                EXPECT_EQ(e.name, expected.nameStart);
            } else {
                EXPECT_EQ(e.name.substr(0, expected.nameStart.size()), expected.nameStart);
            }
            // Goes on after a damaged step as well, unlike UnpackAll, to see where the reader
            // moves next.
            step = reader.Next(&e);
        }
        EXPECT_EQ(step, ZipStep::End);
    }
}

TEST(ZipReader, ASinkThatRefusesStopsTheEntry) {
    const Bytes data = NoiseBytes(300000, 4);
    const Bytes zip = BuildZip({{"a.bin", data}});
    MemoryZipSource source(zip.data(), zip.size());
    ZipReader reader;
    ASSERT_TRUE(reader.Open(source));
    ASSERT_EQ(reader.First(nullptr), ZipStep::Entry);
    // The entry unpacks to 300000 bytes, so the refusal comes partway through it.
    VectorSink sink(100000);
    // A refusing sink has a result of its own, so it is not mistaken for damage in the archive.
    EXPECT_EQ(reader.Extract(sink), ZipExtract::WriteFailed);
    EXPECT_LE(sink.bytes.size(), 100000u);
    // Extracting needs a current entry.
    ZipReader closed;
    // A reader that was never opened reports damage for both calls, not an empty archive.
    EXPECT_EQ(closed.Extract(sink), ZipExtract::Damaged);
    EXPECT_EQ(closed.First(nullptr), ZipStep::Damaged);
}

} // namespace
