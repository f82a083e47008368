#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>

#include "framework/thread/worker_thread.h"

namespace {

struct Job {
    HANDLE go;
    std::atomic<int> ran{0};
};

unsigned WaitThenRun(void* param) {
    auto* job = static_cast<Job*>(param);
    WaitForSingleObject(job->go, INFINITE);
    job->ran = 1;
    return 0;
}

TEST(WorkerThread, JoinIsBoundedAndSeesTheEnd) {
    Job job;
    job.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CWorkerThread thread;
    EXPECT_TRUE(thread.Join(0)); // nothing started
    ASSERT_TRUE(thread.Start(&WaitThenRun, &job));
    EXPECT_FALSE(thread.Start(&WaitThenRun, &job));
    EXPECT_FALSE(thread.Join(50));
    SetEvent(job.go);
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_EQ(job.ran.load(), 1);
    CloseHandle(job.go);
}

struct Sender {
    HWND window;
    LRESULT answer = 0;
};

unsigned SendToWindow(void* param) {
    auto* sender = static_cast<Sender*>(param);
    sender->answer = SendMessageA(sender->window, WM_GETTEXTLENGTH, 0, 0);
    return 0;
}

// A worker waiting for an answer from one of the joining thread's windows: a plain join cannot
// end, a join that serves sent messages can.
TEST(WorkerThread, JoinServingSentMessagesAnswersTheWorker) {
    HWND window = CreateWindowA("STATIC", "four", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Sender sender{window};
    CWorkerThread thread;
    ASSERT_TRUE(thread.Start(&SendToWindow, &sender));
    EXPECT_FALSE(thread.Join(200));
    EXPECT_TRUE(thread.JoinServingSentMessages(10000));
    EXPECT_EQ(sender.answer, 4);
    DestroyWindow(window);
}

struct Owned {
    HANDLE done;
    DWORD* threadId;
};

unsigned ReleaseOwned(void* param) {
    auto* owned = static_cast<Owned*>(param);
    *owned->threadId = GetCurrentThreadId();
    const HANDLE done = owned->done;
    delete owned;
    SetEvent(done);
    return 0;
}

TEST(WorkerThread, DetachedThreadOwnsItsArgument) {
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD threadId = 0;
    ASSERT_TRUE(StartDetachedThread(&ReleaseOwned, new Owned{done, &threadId}));
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    CloseHandle(done);
    // The process must not end while the detached thread is still on its way out (under load
    // Wine then killed the test after it had passed).
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
    if (thread != nullptr) {
        EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
}

} // namespace

namespace {

unsigned Throws(void* param) {
    if (param != nullptr) throw std::bad_alloc();
    throw std::runtime_error("worker");
}

// A worker that ends with an exception ends alone: the process and its joiner go on.
TEST(WorkerThread, AnExceptionEndsTheWorkerNotTheProcess) {
    static int anything = 0;
    for (void* param : {static_cast<void*>(nullptr), static_cast<void*>(&anything)}) {
        CWorkerThread thread;
        ASSERT_TRUE(thread.Start(&Throws, param));
        EXPECT_TRUE(thread.Join(5000));
    }
}

} // namespace
