/*
 * Checks the container header's byte layout, its masking and the sizes derived from it. Fields
 * holds the expected values, Serialise turns them into plain bytes, and Mask applies the mask that
 * the salt in bytes 1 to 16 yields. Parsing tests hand those bytes to Parse or ParseFixed and
 * compare the getters; the round trip goes the other way and unmasks what Build wrote. Serialise
 * writes every offset itself, so a layout mistake shared by Build and Parse still shows.
 */
#include "crypto/container/container_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/records/record_list.h"
#include "crypto/digest/byte_order.h"
#include "crypto/container/header_mask.h"
#include "settings/text/text_convert.h"
#include "tests/crypto/crypto_test_util.h"

namespace {

// A header with salt 00..0f, side 12, key check a0.., L 134, machine id 30.., seed 0x12345678,
// "se", three times, the name "a.txt" and the records 3 and 4, masked with the format's constants
// as computed by an independent implementation. It pins the masking: a change of a chain length
// or the fill value makes every stored container unreadable.
const char kGoldenHeader[] =
    "04000102030405060708090a0b0c0d0e0f20f1744abc4653db1d905ac5599c2148699339dd846850d33c1cd911852b"
    "c4313f98441b8bc0086a7e3627fcd1b5291ca76480a519f2552adcf2cf9daa55e522a377954ad26cd2abfb31490594"
    "8d1b76b7593c5c479bdca3ca0449bb5e974a";

// The defaults are the input of kGoldenHeader, so changing one breaks that test. Tests that need
// other values alter their own copy.
struct Fields {
    uint8_t version = 4;
    uint8_t salt[16];
    uint16_t side = 12;
    uint8_t keyCheck[20];
    uint32_t dataLength = 134;
    uint8_t machineId[20];
    uint32_t seedWord = 0x12345678;
    char marker[2] = {'s', 'e'};
    FileTime times[3] = {0x01D9000011112222ULL, 0x01D9000033334444ULL, 0x01D9000055556666ULL};
    std::string name = "a.txt";
    // Two records of 5 bytes: a little-endian 16-bit length that counts the whole record, a 16-bit
    // type, then the value. 5, 0, 3, 0, 1 is length 5, type 3, value 1, which sets the AES flag;
    // type 4 sets the compression flag.
    std::vector<uint8_t> records = {5, 0, 3, 0, 1, 5, 0, 4, 0, 1};

    Fields() {
        for (int i = 0; i < 16; ++i) salt[i] = static_cast<uint8_t>(i);
        for (int i = 0; i < 20; ++i) keyCheck[i] = static_cast<uint8_t>(0xA0 + i);
        for (int i = 0; i < 20; ++i) machineId[i] = static_cast<uint8_t>(0x30 + i);
    }
};

// The plain header, laid out field by field from the offsets of the format.
std::vector<uint8_t> Serialise(const Fields& f) {
    // Name and records follow the fixed part without gap or terminator: the defaults give 97 + 5 +
    // 10 = 112 bytes. The layout is that of version 4 whatever f.version says, so a test of an
    // older version has to cut the result.
    std::vector<uint8_t> b(97 + f.name.size() + f.records.size(), 0);
    b[0] = f.version;
    std::memcpy(&b[1], f.salt, 16);
    StoreLe16(&b[17], f.side);
    std::memcpy(&b[19], f.keyCheck, 20);
    StoreLe32(&b[39], f.dataLength);
    std::memcpy(&b[43], f.machineId, 20);
    StoreLe32(&b[63], f.seedWord);
    std::memcpy(&b[67], f.marker, 2);
    for (int i = 0; i < 3; ++i) StoreLe64(&b[69 + 8 * i], f.times[i]);
    StoreLe16(&b[93], static_cast<uint16_t>(f.name.size()));
    StoreLe16(&b[95], static_cast<uint16_t>(f.records.size()));
    std::memcpy(&b[97], f.name.data(), f.name.size());
    if (!f.records.empty()) std::memcpy(&b[97 + f.name.size()], f.records.data(), f.records.size());
    return b;
}

// Masks plain bytes and unmasks masked ones, since applying the mask twice gives the input back.
// This works because version and salt, from which the size and the keys are taken, are never
// masked themselves.
std::vector<uint8_t> Mask(std::vector<uint8_t> b) {
    HeaderMaskKeys keys;
    EXPECT_TRUE(DeriveHeaderMask(&b[1], &keys));
    const uint32_t fixed = b[0] < 4 ? 69 : 97;
    ApplyFixedMask(keys, &b[17], fixed - 17);
    // Name and records are masked together as one run with its own keys. A header that ends with
    // its fixed part has no byte at b[fixed] to point to, hence the test.
    if (b.size() > fixed) {
        EXPECT_TRUE(ApplyNameMask(keys, &b[fixed], static_cast<uint32_t>(b.size() - fixed)));
    }
    return b;
}

// Arrays are compared as hex text because the getters return pointers, and EXPECT_EQ would compare
// addresses. The size checks assume version 4, so headers of older versions need their own checks.
void ExpectFields(const CBaseHeader& h, const Fields& f) {
    EXPECT_EQ(h.GetVersion(), f.version);
    EXPECT_EQ(ToHex(h.GetSalt(), 16), ToHex(f.salt, 16));
    EXPECT_EQ(h.GetSide(), f.side);
    EXPECT_EQ(ToHex(h.GetKeyCheck(), 20), ToHex(f.keyCheck, 20));
    EXPECT_EQ(h.GetDataLength(), f.dataLength);
    EXPECT_EQ(ToHex(h.GetMachineId(), 20), ToHex(f.machineId, 20));
    EXPECT_EQ(h.GetSeedWord(), f.seedWord);
    EXPECT_EQ(h.GetCreationTime(), f.times[0]);
    EXPECT_EQ(h.GetLastAccessTime(), f.times[1]);
    EXPECT_EQ(h.GetLastWriteTime(), f.times[2]);
    EXPECT_EQ(std::string(h.GetName()), f.name);
    EXPECT_EQ(h.GetFixedSize(), 97u);
    EXPECT_EQ(h.GetTotalSize(), 97 + f.name.size() + f.records.size());
}

TEST(ContainerHeader, GoldenHeaderPinsTheMasking) {
    const Fields f;
    EXPECT_EQ(ToHex(Mask(Serialise(f)).data(), 112), kGoldenHeader);

    const std::vector<uint8_t> golden = FromHex(kGoldenHeader);
    CBaseHeader h;
    EXPECT_EQ(h.Parse(golden.data(), static_cast<uint32_t>(golden.size())), 12);
    ExpectFields(h, f);
    EXPECT_TRUE(h.IsShareable());
    EXPECT_TRUE(h.IsAesStream());
    EXPECT_TRUE(h.IsCompressed());
}

TEST(ContainerHeader, MaskingIsItsOwnInverseAndDependsOnTheSalt) {
    Fields f;
    f.name = std::string(70, 'n'); // several name blocks
    const std::vector<uint8_t> plain = Serialise(f);
    const std::vector<uint8_t> masked = Mask(plain);
    EXPECT_EQ(Mask(masked), plain);
    EXPECT_EQ(std::vector<uint8_t>(masked.begin(), masked.begin() + 17),
              std::vector<uint8_t>(plain.begin(), plain.begin() + 17)); // version and salt stay plain
    // One flipped salt bit, all other fields equal: a difference behind the salt can then only
    // come from the mask.
    f.salt[15] ^= 1;
    const std::vector<uint8_t> other = Mask(Serialise(f));
    // Samples one byte in 20, from offset 17 into the name and records. Comparing every byte would
    // be too strict, as two different masks may agree in single bytes by chance.
    for (size_t i = 17; i < masked.size(); i += 20) EXPECT_NE(other[i], masked[i]) << i;
}

struct BuildCase {
    const char* name;
    bool aes, compressed, shareable;
    uint32_t dataLength;
    // What Build must write for the two flags: type 3 for aes, then type 4 for compressed, and
    // nothing for a flag that is off.
    std::vector<uint8_t> records;
};

TEST(ContainerHeader, BuildThenParseRoundTripsEveryField) {
    const BuildCase cases[] = {
        {"a.txt", true, false, false, 134, {5, 0, 3, 0, 1}},
        {"report 2024.qpz", true, true, true, 8310, {5, 0, 3, 0, 1, 5, 0, 4, 0, 1}},
        {"", false, false, true, 0, {}},
        {"x", false, true, false, 4000000118u, {5, 0, 4, 0, 1}},
    };
    // 300 is 0x012C, so both bytes of the stored name length are in use.
    std::string longName(300, 'L');
    for (const BuildCase& c : cases) {
        for (const std::string& name : {std::string(c.name), longName}) {
            SCOPED_TRACE(name.substr(0, 20));
            Fields f;
            f.name = name;
            f.dataLength = c.dataLength;
            f.records = c.records;
            f.marker[0] = c.shareable ? 's' : 'n';
            f.marker[1] = c.shareable ? 'e' : 'o';
            f.times[0] = 0xFFFFFFFFFFFFFFFFULL;
            f.seedWord = 0xCAFEBABE;

            CBaseHeader built;
            // The flags are no arguments of Build, so they must be set before it writes the
            // records.
            built.SetAesStream(c.aes);
            built.SetCompressed(c.compressed);
            const uint8_t* bytes = built.Build(f.keyCheck, f.dataLength, f.seedWord, name.c_str(), f.times[0],
                                               f.times[1], f.times[2], f.machineId, c.shareable);
            ASSERT_NE(bytes, nullptr);
            const uint32_t total = built.GetTotalSize();
            ASSERT_EQ(total, 97 + name.size() + c.records.size());
            // Build picks the salt and works out the side itself, so these two expectations are
            // filled in afterwards; the others stay as passed in. For "a.txt" the total is 107,
            // and 107 + 134 = 241 gives side 12.
            f.side = CBaseHeader::ComputeSide(total, f.dataLength);
            std::memcpy(f.salt, bytes + 1, 16);
            ExpectFields(built, f);

            // The bytes are exactly the format's layout under the mask of their salt.
            const std::vector<uint8_t> got(bytes, bytes + total);
            EXPECT_EQ(Mask(got), Serialise(f));

            // Parse from an exact-size copy: any read past the header shows under the sanitizers.
            auto copy = std::make_unique<uint8_t[]>(total);
            std::memcpy(copy.get(), bytes, total);
            CBaseHeader parsed;
            EXPECT_EQ(parsed.Parse(copy.get(), total), f.side);
            ExpectFields(parsed, f);
            EXPECT_EQ(parsed.IsShareable(), c.shareable);
            EXPECT_EQ(parsed.IsAesStream(), c.aes);
            EXPECT_EQ(parsed.IsCompressed(), c.compressed);

            CBaseHeader fixedOnly;
            // ParseFixed gets no byte of the name or records, so the name stays empty and the
            // flags stay off. The total is still right because both lengths lie in the fixed part.
            EXPECT_EQ(fixedOnly.ParseFixed(copy.get(), 97), f.side);
            EXPECT_EQ(std::string(fixedOnly.GetName()), "");
            EXPECT_EQ(fixedOnly.GetTotalSize(), total);
            EXPECT_FALSE(fixedOnly.IsAesStream());
        }
    }
}

TEST(ContainerHeader, EverySaltIsNew) {
    const uint8_t zero[20] = {};
    CBaseHeader a, b;
    const uint8_t* x = a.Build(zero, 1, 0, "n", 0, 0, 0, zero, false);
    const uint8_t* y = b.Build(zero, 1, 0, "n", 0, 0, 0, zero, false);
    ASSERT_TRUE(x && y);
    EXPECT_NE(ToHex(x + 1, 16), ToHex(y + 1, 16));
    // The 80 bytes from the side to the records length hold equal plain values in both headers, so
    // they differ only through the salt's mask.
    EXPECT_NE(ToHex(x + 17, 80), ToHex(y + 17, 80));
}

// The size examples of the format, exactly.
TEST(ContainerLayout, SizeExamples) {
    struct Case {
        uint64_t sourceSize; // the AES form's data length is 16 * ceil(size / 16) + 118
        uint32_t nameLength, recordsLength;
        uint32_t dataLength, headerSize;
        uint16_t side;
        // Signed, because a side too small for the data gives a negative filler.
        int64_t filler;
        uint64_t fileSize, declared;
    } cases[] = {
        {1, 5, 5, 134, 107, 12, 298, 593, 486},
        {8192, 8, 5, 8310, 110, 56, 1098, 9572, 9462},
        {4000000000ULL, 8, 10, 4000000118u, 115, 36516, 254650, 4000254937ULL, 4000254822ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceSize);
        EXPECT_EQ((c.sourceSize + 15) / 16 * 16 + 118, c.dataLength);
        const uint32_t h = 97 + c.nameLength + c.recordsLength;
        EXPECT_EQ(h, c.headerSize);
        const ContainerLayout l = ContainerLayoutOf(h, c.dataLength);
        EXPECT_EQ(l.side, c.side);
        // The filler is what the data leaves of the image: 3 * 12 * 12 = 432, and 432 - 134 = 298.
        // The file adds header and 54 bytes, 107 + 432 + 54 = 593; the declared size leaves the
        // header out, 486.
        EXPECT_EQ(l.fillerBytes, c.filler);
        EXPECT_EQ(l.fileSize, c.fileSize);
        EXPECT_EQ(l.declaredSize, c.declared);
        // 3ULL makes the product 64 bits wide: for side 36516 it is 4000254768, too large for a
        // 32-bit int.
        EXPECT_EQ(l.imageBytes, 3ULL * c.side * c.side);
    }
    // Built headers carry those sizes.
    const uint8_t zero[20] = {};
    CBaseHeader one;
    one.SetAesStream(true);
    ASSERT_NE(one.Build(zero, 134, 0, "a.txt", 0, 0, 0, zero, false), nullptr);
    EXPECT_EQ(one.GetTotalSize(), 107u);
    EXPECT_EQ(one.GetSide(), 12);
    CBaseHeader both;
    both.SetAesStream(true);
    both.SetCompressed(true);
    ASSERT_NE(both.Build(zero, 8310, 0, "file.qpz", 0, 0, 0, zero, false), nullptr);
    EXPECT_EQ(both.GetTotalSize(), 115u);
}

TEST(ContainerLayout, SideRule) {
    struct Case { uint32_t h, l; uint16_t side; } cases[] = {
        {100, 141, 12}, // H + L = 241: q = 81 is a square, the +1 comes before the rounding
        {107, 134, 12}, {97, 0, 8}, {0, 0, 4}, {97, 4000000118u, 36516},
    };
    for (const Case& c : cases) EXPECT_EQ(CBaseHeader::ComputeSide(c.h, c.l), c.side) << c.h + c.l;
    // A step of 7 shares no factor with 3 or 4, so the sums meet every remainder of both. The side
    // must be a multiple of 4, and its image strictly larger than header and data together.
    for (uint32_t sum = 0; sum < 200000; sum += 7) {
        const uint64_t s = CBaseHeader::ComputeSide(sum, 0);
        ASSERT_EQ(s % 4, 0u);
        ASSERT_GT(3 * s * s, sum);
    }
    EXPECT_EQ(ContainerFillerBytes(4, 100), -52); // a damaged header: the payload cannot fit
}

TEST(ContainerHeader, OldVersionsHaveASmallerFixedPartAndNoTimes) {
    for (uint8_t version : {0, 1, 2, 3}) {
        Fields f;
        f.version = version;
        std::vector<uint8_t> plain = Serialise(f);
        // Drops the times, both lengths, the name and the records, which these versions lack. Mask
        // sees the version and stops at 69 as well.
        plain.resize(69);
        const std::vector<uint8_t> masked = Mask(plain);
        const FileTime before = CurrentFileTime();
        CBaseHeader h;
        EXPECT_EQ(h.Parse(masked.data(), 69), 12);
        const FileTime after = CurrentFileTime();
        EXPECT_EQ(h.GetVersion(), version);
        EXPECT_EQ(h.GetFixedSize(), 69u);
        EXPECT_EQ(h.GetTotalSize(), 69u);
        EXPECT_EQ(h.GetDataLength(), 134u);
        EXPECT_EQ(h.GetSeedWord(), 0x12345678u);
        EXPECT_TRUE(h.IsShareable());
        EXPECT_STREQ(h.GetName(), "");
        EXPECT_GE(h.GetCreationTime(), before);
        EXPECT_LE(h.GetLastWriteTime(), after);
        // The times are filled from the clock at parsing. Two separate readings could differ by a
        // tick and fail here.
        EXPECT_EQ(h.GetCreationTime(), h.GetLastAccessTime());
    }
}

TEST(ContainerHeader, OnlyExactlySeIsShareable) {
    const char* markers[] = {"se", "sx", "no", "SE", "es", "\0\0"};
    for (const char* m : markers) {
        Fields f;
        std::memcpy(f.marker, m, 2);
        const std::vector<uint8_t> b = Mask(Serialise(f));
        CBaseHeader h;
        h.Parse(b.data(), static_cast<uint32_t>(b.size()));
        // The explicit length 2 keeps the pair of zero bytes, which would otherwise read as an
        // empty string.
        EXPECT_EQ(h.IsShareable(), std::string(m, 2) == "se") << m;
    }
}

// Extension records come from the file: odd lengths end the walk, unknown types are skipped.
TEST(ContainerHeader, ExtensionRecordWalk) {
    // A record's length includes its 4 bytes of length and type, so a length below 4 cannot be
    // stepped over and ends the walk, as does one larger than what is left. Flags found before
    // that point stay set. Length 4 is valid but has no value: the record sets nothing and the
    // walk goes on to the next.
    struct Case {
        const char* name;
        std::vector<uint8_t> records;
        bool aes, compressed;
    } cases[] = {
        {"3, unknown 9, 4", {5, 0, 3, 0, 1, 6, 0, 9, 0, 7, 7, 5, 0, 4, 0, 1}, true, true},
        {"value 0 clears nothing", {5, 0, 3, 0, 0, 5, 0, 4, 0, 1}, false, true},
        {"longer value, first byte counts", {7, 0, 3, 0, 1, 9, 9}, true, false},
        {"length 4: no value byte", {4, 0, 3, 0, 5, 0, 4, 0, 1}, false, true},
        {"length 0 ends the walk", {0, 0, 5, 0, 3, 0, 1}, false, false},
        {"length 1 ends the walk", {5, 0, 4, 0, 1, 1, 0, 3, 0, 1}, false, true},
        {"length 2 ends the walk", {2, 0, 3, 0, 1}, false, false},
        {"length 3 ends the walk", {5, 0, 3, 0, 1, 3, 0, 4, 0, 1}, true, false},
        {"record past the records", {5, 0, 3, 0, 1, 9, 0, 4, 0, 1}, true, false},
        {"lone trailing byte", {5, 0, 4, 0, 1, 5}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fields f;
        f.records = c.records;
        // Bytes behind the header that a walk past the records would take for another record.
        std::vector<uint8_t> b = Mask(Serialise(f));
        const uint32_t total = static_cast<uint32_t>(b.size());
        b.insert(b.end(), {5, 0, 3, 0, 1, 5, 0, 4, 0, 1});
        CBaseHeader h;
        EXPECT_EQ(h.Parse(b.data(), static_cast<uint32_t>(b.size())), 12);
        // The total comes from the lengths in the header, not from the byte count passed to Parse,
        // which is 10 larger here.
        EXPECT_EQ(h.GetTotalSize(), total);
        EXPECT_EQ(h.IsAesStream(), c.aes);
        EXPECT_EQ(h.IsCompressed(), c.compressed);
        EXPECT_EQ(std::string(h.GetName()), "a.txt");
    }
}

TEST(ContainerHeader, Utf8NameIsConvertedOnce) {
    Fields f;
    f.name = "caf\xC3\xA9.txt";
    // The type 1 record, which marks the name as UTF-8, appears twice with another between.
    // Converting at each one would run the second conversion over text that is already ANSI.
    f.records = {5, 0, 1, 0, 1, 5, 0, 3, 0, 1, 5, 0, 1, 0, 1};
    const std::vector<uint8_t> b = Mask(Serialise(f));
    CBaseHeader h;
    EXPECT_EQ(h.Parse(b.data(), static_cast<uint32_t>(b.size())), 12);
    EXPECT_EQ(std::string(h.GetName()), Utf8ToAnsi(f.name));
    EXPECT_TRUE(h.IsAesStream());

    // A flag value other than 1, or a longer value, leaves the name as stored.
    f.records = {6, 0, 1, 0, 1, 1};
    const std::vector<uint8_t> c = Mask(Serialise(f));
    CBaseHeader g;
    g.Parse(c.data(), static_cast<uint32_t>(c.size()));
    // Type 1 is stricter than type 3, where a longer value still counts by its first byte.
    EXPECT_EQ(std::string(g.GetName()), f.name);
}

// Truncated headers and lengths that point past the bytes: refused, never read beyond them.
TEST(ContainerHeader, TruncatedBytesAreRefused) {
    Fields f;
    f.name = std::string(40, 'q');
    const std::vector<uint8_t> whole = Mask(Serialise(f));
    for (uint32_t n = 0; n < whole.size(); ++n) {
        auto cut = std::make_unique<uint8_t[]>(n + 1);
        std::memcpy(cut.get(), whole.data(), n);
        CBaseHeader h;
        EXPECT_EQ(h.Parse(cut.get(), n), 0) << n;
        EXPECT_STREQ(h.GetName(), "");
        // Holds from n = 97 on too, where the fixed part is readable and gives a total of 147: a
        // refused Parse keeps nothing of it.
        EXPECT_EQ(h.GetTotalSize(), 97u);
        // The same object is used again after the refusal. With n = 100, Parse returns 0 but
        // ParseFixed returns 12, as it needs only the first 97 bytes.
        EXPECT_EQ(h.ParseFixed(cut.get(), n), n >= 97 ? 12 : 0) << n;
    }
    // A name length that claims the whole 16-bit range.
    Fields g;
    std::vector<uint8_t> plain = Serialise(g);
    StoreLe16(&plain[93], 0xFFFF);
    StoreLe16(&plain[95], 0xFFFF);
    std::vector<uint8_t> masked = Mask(std::vector<uint8_t>(plain.begin(), plain.begin() + 97));
    masked.insert(masked.end(), plain.begin() + 97, plain.end());
    CBaseHeader h;
    EXPECT_EQ(h.Parse(masked.data(), static_cast<uint32_t>(masked.size())), 0);
    EXPECT_EQ(h.ParseFixed(masked.data(), 97), 12);
    // The sum is 131167 and needs more than 16 bits. Wrapped to 16 bits it would be 95, less than
    // the 112 bytes passed, and Parse would take the header as complete.
    EXPECT_EQ(h.GetTotalSize(), 97u + 0xFFFF + 0xFFFF);
}

TEST(ContainerHeader, SetNameJoinsAndCuts) {
    CBaseHeader h;
    h.SetName("report", ".doc");
    EXPECT_STREQ(h.GetName(), "report.doc");
    const std::string longBase(600, 'b');
    h.SetName(longBase.c_str(), ".txt");
    // The limit applies to the joined text: of 600 + 4 characters the first 519 remain, so the
    // extension is lost entirely.
    EXPECT_EQ(std::string(h.GetName()), std::string(519, 'b'));
    h.SetName(nullptr, nullptr);
    EXPECT_STREQ(h.GetName(), "");
}

} // namespace
