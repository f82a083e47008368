#pragma once

// A pipe server for tests on a thread of its own for the life of the object, answering every
// request through a function and keeping each request's text.

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/pipe/pipe_server.h"

class AnsweringPipe : public PipeRequestHandler {
public:
    using Answerer = std::function<std::string(const std::string& request)>;

    // Serves `name` until the object goes; returns once the pipe exists.
    AnsweringPipe(const std::string& name, Answerer answer)
        : m_answer(std::move(answer)), m_server(PipeServerOptions{name, INFINITE}) {
        m_thread = std::thread([this] { m_server.Run(*this, m_running); });
        for (int i = 0; i < 500 && !WaitNamedPipeA(name.c_str(), 0); ++i) Sleep(10);
    }
    ~AnsweringPipe() override {
        m_running = 0;
        m_server.Wake();
        m_thread.join();
    }
    std::string Answer(const std::string& request, HANDLE) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back(request);
        return m_answer(request);
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }

private:
    Answerer m_answer;
    std::mutex m_lock; // guards m_requests
    std::vector<std::string> m_requests;
    std::atomic<int32_t> m_running{1};
    CPipeServer m_server;
    std::thread m_thread;
};
