#pragma once

// Clients for tests that each take an instance of a pipe and keep it by talking: each sends one
// request at a steady pace and reads its reply, as a local program that means to hold every
// instance of a server would, until Stop() (or the object's end) closes them.

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/handles/unique_handle.h"
#include "tests/common/raw_pipe_client.h"

class TalkingClients {
public:
    TalkingClients(std::string request, DWORD periodMs)
        : m_request(std::move(request)), m_period(periodMs), m_stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~TalkingClients() { Stop(); }
    TalkingClients(const TalkingClients&) = delete;
    TalkingClients& operator=(const TalkingClients&) = delete;

    // Opens `count` clients on the pipe, each with a thread that talks until Stop(); false when one
    // cannot be opened within `waitMs` (those opened before keep talking).
    bool Open(const std::string& name, int count, DWORD waitMs = 5000) {
        for (int i = 0; i < count; ++i) {
            auto client = std::make_unique<RawPipeClient>();
            if (!client->Open(name, waitMs)) return false;
            RawPipeClient* talking = client.get();
            m_clients.push_back(std::move(client));
            m_threads.emplace_back([this, talking] {
                do {
                    if (talking->Exchange(m_request) == "<no reply>") ++m_unanswered;
                    else ++m_answered;
                } while (WaitForSingleObject(m_stop.get(), m_period) == WAIT_TIMEOUT);
            });
        }
        return true;
    }
    // Ends the talk and closes every client, freeing their instances.
    void Stop() {
        SetEvent(m_stop.get());
        for (std::thread& thread : m_threads) thread.join();
        m_threads.clear();
        m_clients.clear();
    }
    int Answered() const { return m_answered.load(); }
    // Exchanges that got no reply: a client that lost its instance.
    int Unanswered() const { return m_unanswered.load(); }

private:
    std::string m_request;
    DWORD m_period;
    UniqueHandle m_stop;
    std::vector<std::unique_ptr<RawPipeClient>> m_clients;
    std::vector<std::thread> m_threads;
    std::atomic<int> m_answered{0}, m_unanswered{0};
};
