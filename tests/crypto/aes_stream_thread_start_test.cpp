// Long streams move their data through a reader and a writer thread. When the system refuses one
// of them, the stream goes on without threads; nothing that was already read may be lost on the
// way. Natively only: thread creation is refused by putting a pthread_create of the test in front
// of the system's.
#ifndef _WIN32

#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/crypto/aes_stream_test_util.h"

namespace {

std::atomic<int> g_refuseCall{0};  // the thread creation to refuse, counted from arming; 0 none
std::atomic<int> g_calls{0};
std::atomic<bool> g_sourceRead{false};

// A source that notes its first read.
class NotingSource final : public AesStreamSource {
public:
    explicit NotingSource(const std::vector<uint8_t>& bytes) : bytes_(bytes, bytes.size()) {}
    int64_t Read(void* buffer, size_t length) override {
        g_sourceRead = true;
        return bytes_.Read(buffer, length);
    }

private:
    aes_stream_test::FailingSource bytes_;  // with no limit: it never fails
};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create system = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (g_refuseCall != 0 && ++g_calls == g_refuseCall) {
        // Give a thread started before a chance to read ahead, as it may on a busy machine.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!g_sourceRead && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return EAGAIN;
    }
    return system(thread, attributes, start, argument);
}

namespace {

using namespace aes_stream_test;

TEST(AesStreamThreadStart, RefusedThreadLosesNoSourceBytes) {
    const std::vector<uint8_t> salt = Salt(), table = KeyTable();
    const std::vector<uint8_t> source = Pattern(3 << 20, 9);  // long enough for the threads
    for (int refused : {1, 2}) {
        SCOPED_TRACE(refused);
        auto out = std::make_shared<MemoryFile>();
        int rc = -1;
        std::string error;
        {
            CBufferedFileWriter writer(StreamOver(out));
            WriteVia<CBufferedFileWriter> sink(writer);
            NotingSource in(source);
            FixedRandom random;
            g_sourceRead = false;
            g_calls = 0;
            g_refuseCall = refused;
            rc = EncryptAesStream(in, sink, &random, salt.data(), table.data(), 65536, error, nullptr,
                                  AesStreamLength(source.size()));
            g_refuseCall = 0;
            ASSERT_TRUE(writer.Close());
        }
        ASSERT_EQ(rc, 0) << error;
        EXPECT_EQ(g_calls.load(), refused);
        ASSERT_EQ(out->bytes.size(), AesStreamLength(source.size()));
        const Result d = Decrypt(out->bytes, salt, table);
        ASSERT_EQ(d.rc, 0) << d.error;
        EXPECT_TRUE(d.bytes == source);
    }
}

}  // namespace

#endif
