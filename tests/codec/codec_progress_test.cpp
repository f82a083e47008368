#include <gtest/gtest.h>

#include <thread>

#include "tests/codec/codec_fixture.h"
#include "tests/codec/old_container_writer.h"

using namespace codec_test;

namespace {

constexpr size_t kLarge = 5200000;  // above the 5,000,000-byte progress threshold

}  // namespace

TEST(CodecProgress, LargeEncodeStepsTheThreadsDialogUntilReleased) {
    TestFolder dir;
    TestHost host;
    auto codec = MakeCodec(&host);
    ASSERT_TRUE(WriteFileBytes(dir.Path("big.bin"), Pattern(kLarge, 1)));
    ASSERT_EQ(EncryptToContainer(*codec, dir.Path("big.bin"), dir.Path("big.wlk")), 1);
    // The encode made the thread's dialog (no range of its own: 0 to 100) and stepped it; the
    // coder's road released it on this thread.
    EXPECT_EQ(host.progress.created.load(), 1);
    EXPECT_EQ(host.progress.ranges.load(), 0);
    EXPECT_EQ(host.progress.steps.load(), 100);
    EXPECT_EQ(host.progress.destroyed.load(), 1);
    EXPECT_EQ(codec->GetThreadProgressDialog(), nullptr);
}

TEST(CodecProgress, SmallEncodeAndDecodeWithoutADialogMakeNone) {
    TestFolder dir;
    TestHost host;
    auto codec = MakeCodec(&host);
    ASSERT_TRUE(WriteFileBytes(dir.Path("small.bin"), Pattern(1000, 1)));
    ASSERT_EQ(EncryptToContainer(*codec, dir.Path("small.bin"), dir.Path("small.wlk")), 1);
    ASSERT_TRUE(WriteFileBytes(dir.Path("big.bin"), Pattern(kLarge, 2)));
    ASSERT_EQ(EncryptToContainer(*codec, dir.Path("big.bin"), dir.Path("big.wlk")), 1);
    const int afterEncode = host.progress.created.load();

    // Decoders never make a dialog: a decode on a thread without one runs without progress.
    const DecryptResult r = DecryptContainer(*codec, dir.Path("big.wlk"), dir.Path("big.out"));
    ASSERT_GE(r.code, 0) << r.text;
    EXPECT_EQ(host.progress.created.load(), afterEncode);
    EXPECT_EQ(afterEncode, 1);
}

TEST(CodecProgress, CoderDialogIsSteppedByLargeDecodes) {
    TestFolder dir;
    TestHost host;
    auto codec = MakeCodec(&host);
    OldContainerForm form;
    form.version = 4;
    form.content = Pattern(kLarge, 3);
    ASSERT_TRUE(WriteFileBytes(dir.Path("xor.wlk"), BuildOldContainer(*codec, form)));

    // The coder gives the thread a new dialog before a long decode: 0 to 100 where only the
    // codec steps it.
    IProgressSink* dialog = codec->NewThreadProgressDialog(kCodecProgressSteps);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(codec->GetThreadProgressDialog(), dialog);
    EXPECT_EQ(host.progress.ranges.load(), 1);
    const DecryptResult r = DecryptContainer(*codec, dir.Path("xor.wlk"), dir.Path("xor.out"));
    ASSERT_EQ(r.code, static_cast<int64_t>(kLarge)) << r.text;
    // Steps at every multiple of length / 100 above byte 100: 99 of them.
    EXPECT_EQ(host.progress.steps.load(), 99);
    EXPECT_EQ(host.progress.destroyed.load(), 1);
}

TEST(CodecProgress, DialogsBelongToTheirThreads) {
    TestHost host;
    auto codec = MakeCodec(&host);
    IProgressSink* mine = codec->NewThreadProgressDialog(kCodecProgressSteps);
    ASSERT_NE(mine, nullptr);
    std::thread other([&] {
        EXPECT_EQ(codec->GetThreadProgressDialog(), nullptr);
        IProgressSink* theirs = codec->NewThreadProgressDialog(kCodecProgressSteps);
        EXPECT_NE(theirs, mine);
        codec->ReleaseProgressDialog();
    });
    other.join();
    EXPECT_EQ(codec->GetThreadProgressDialog(), mine);
    // A new dialog replaces the thread's old one.
    IProgressSink* next = codec->NewThreadProgressDialog(kCodecProgressSteps);
    EXPECT_EQ(codec->GetThreadProgressDialog(), next);
    EXPECT_EQ(host.progress.destroyed.load(), 2);
    codec->ReleaseProgressDialog();
    codec->ReleaseProgressDialog();
    EXPECT_EQ(host.progress.destroyed.load(), 3);
    for (const auto& life : host.progress.lifetimes) EXPECT_EQ(life.first, life.second);

    // Without a host there are no dialogs.
    auto bare = MakeCodec();
    EXPECT_EQ(bare->NewThreadProgressDialog(kCodecProgressSteps), nullptr);
}
