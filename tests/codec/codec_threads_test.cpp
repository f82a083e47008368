#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "crypto/stream/aes_stream_texts.h"
#include "tests/codec/codec_fixture.h"
#include "tests/codec/old_container_writer.h"

using namespace codec_test;

// One codec serves every worker. Encodes, decodes of the current form, version-1 and XOR-form
// decodes (which need the variant table and the key stream draws) and failing decodes run side
// by side: each must come out exactly as if it ran alone, with its own failure text and its own
// progress dialog.
TEST(CodecThreads, ConcurrentOperationsOnOneCodecAllSucceed) {
    TestFolder dir("threads");
    TestHost host;
    auto codec = MakeCodec(&host);

    OldContainerForm v1;
    v1.version = 1;
    v1.content = Pattern(60000, 11);
    ASSERT_TRUE(WriteFileBytes(dir.Path("v1.wlk"), BuildOldContainer(*codec, v1)));
    OldContainerForm xor4;
    xor4.version = 4;
    xor4.content = Pattern(90000, 12);
    ASSERT_TRUE(WriteFileBytes(dir.Path("xor4.wlk"), BuildOldContainer(*codec, xor4)));
    // A container whose stream is cut to its head: always the "too small" text.
    ASSERT_TRUE(WriteFileBytes(dir.Path("src_bad.bin"), Pattern(1000, 13)));
    ASSERT_EQ(EncryptToContainer(*codec, dir.Path("src_bad.bin"), dir.Path("bad.wlk")), 1);
    auto bad = ReadFileBytes(dir.Path("bad.wlk"));
    bad.resize(bad.size() - (1008 + 118) + 3);
    ASSERT_TRUE(WriteFileBytes(dir.Path("bad.wlk"), bad));

    constexpr int kRounds = 3;
    std::atomic<int> failures{0};
    auto fail = [&](const std::string& what) {
        ++failures;
        ADD_FAILURE() << what;
    };
    std::vector<std::thread> threads;
    const size_t sizes[] = {1, 8193, 300000, 5300000};  // the last one gets a progress dialog
    for (int w = 0; w < 4; ++w) {
        threads.emplace_back([&, w] {
            const std::string tag = "w" + std::to_string(w);
            const auto content = Pattern(sizes[w], 100 + w);
            const std::string source = dir.Path(tag + ".bin"), container = dir.Path(tag + ".wlk"),
                              output = dir.Path(tag + ".out");
            if (!WriteFileBytes(source, content)) return fail(tag + " source");
            for (int round = 0; round < kRounds; ++round) {
                if (EncryptToContainer(*codec, source, container) != 1) return fail(tag + " encrypt");
                const DecryptResult r = DecryptContainer(*codec, container, output);
                if (r.code < 0) return fail(tag + " decrypt: " + r.text);
                if (ReadFileBytes(output) != content) return fail(tag + " content");
                if (!codec->GetLastErrorText().empty()) return fail(tag + " inherited a failure text");
            }
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < 2 * kRounds; ++round) {
            const std::string output = dir.Path("v1_" + std::to_string(round) + ".doc");
            if (DecryptOldContainer(*codec, dir.Path("v1.wlk"), output) != 60000) return fail("v1 decode");
            if (ReadFileBytes(output) != v1.content) return fail("v1 content");
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 2 * kRounds; ++round) {
            const DecryptResult r = DecryptContainer(*codec, dir.Path("xor4.wlk"), dir.Path("xor4.out"));
            if (r.code != 90000) return fail("xor decode: " + r.text);
            if (ReadFileBytes(dir.Path("xor4.out")) != xor4.content) return fail("xor content");
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 4 * kRounds; ++round) {
            const DecryptResult r = DecryptContainer(*codec, dir.Path("bad.wlk"), dir.Path("bad.out"));
            if (r.code != -22 || r.text != aes_stream_text::kDecTooSmall) return fail("bad decode: " + r.text);
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);

    // Each large encode had a dialog of its thread, released by that thread.
    EXPECT_EQ(host.progress.created.load(), kRounds);
    EXPECT_EQ(host.progress.destroyed.load(), kRounds);
    for (const auto& life : host.progress.lifetimes) EXPECT_EQ(life.first, life.second);
    EXPECT_GT(host.progress.steps.load(), 0);
}
