/*
 * Reads the stub program out of sevrik's resources and checks it against the stub from this build.
 * EmbeddedStub supplies the bytes to both tests. One compares them and takes an assembled file
 * apart to check its layout; the other runs such a file with its password and looks for the
 * extracted entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/sfxstub/sfx_run.h"

using namespace sfx_test;

namespace {

// The stub as sevrik carries it: resource "SELF_DECORDER_BINARY" 144, this build's decrypt.exe.
Bytes EmbeddedStub() {
    // Loaded as data only: none of sevrik's code runs and its imports are not resolved.
    HMODULE sevrik = LoadLibraryExA(SEVRIK_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (sevrik == nullptr) return {};
    Bytes bytes;
    if (HRSRC found = FindResourceA(sevrik, MAKEINTRESOURCEA(144), "SELF_DECORDER_BINARY")) {
        HGLOBAL loaded = LoadResource(sevrik, found);
        const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
        // Copied here because the pointer leads into the mapping that FreeLibrary ends.
        if (data != nullptr) bytes.assign(data, data + SizeofResource(sevrik, found));
    }
    FreeLibrary(sevrik);
    return bytes;
}

TEST(StubResource, SevrikCarriesThisBuildsStub) {
    const Bytes embedded = EmbeddedStub();
    ASSERT_FALSE(embedded.empty());
    EXPECT_TRUE(embedded == StubBytes());
    // A program stub: "MZ", and a PE header whose stamp the writer patches.
    EXPECT_EQ(embedded[0], 'M');
    EXPECT_EQ(embedded[1], 'Z');
    const Parts parts = TakeApart(Assemble(embedded, "Holiday.qpz.xnk", Bytes(100, 1)));
    ASSERT_TRUE(parts.ok) << parts.why;
    EXPECT_EQ(parts.stubSize, embedded.size());
    // "Holiday.qpz.xnk" has 15 characters, so the block is 32 long.
    EXPECT_EQ(parts.blockLength, 15u + 17u); // name length + 17
}

TEST(StubResource, TheEmbeddedStubFindsItsPayload) {
    SfxFolders f;
    const Bytes zip = BuildZip({{"a.txt", {'a'}}});
    const RunResult r = RunStub(f, Assemble(EmbeddedStub(), "Holiday.qpz.xnk", PayloadContainer(zip, "pw")), "pw");
    EXPECT_EQ(r.extract, 1) << r.prompts.Texts();
    EXPECT_EQ(SfxFolders::List(f.out), std::vector<std::string>{"a.txt"});
}

} // namespace
