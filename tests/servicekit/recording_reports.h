/*
 * Collects a service's reports in two lists, in order of arrival, and hands them to the test. One
 * lock guards both lists, so the service may report on another thread while the test reads.
 */
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "servicekit/service/nt_service.h"

// Keeps every status and event-log report of a service object, for tests that run its routines
// in-process.
class RecordingReports : public ServiceReports {
public:
    struct EventRecord {
        WORD type;
        DWORD id;
        std::string insertion;
    };
    void Status(const SERVICE_STATUS& status) override {
        std::lock_guard<std::mutex> lock(m_lock);
        statuses.push_back(status);
    }
    void Event(WORD type, DWORD id, const std::string& insertion) override {
        std::lock_guard<std::mutex> lock(m_lock);
        events.push_back({type, id, insertion});
    }
    // Returns a copy taken under the lock; reports that arrive later do not show up in it.
    std::vector<SERVICE_STATUS> Statuses() {
        std::lock_guard<std::mutex> lock(m_lock);
        return statuses;
    }
    std::vector<EventRecord> Events() {
        std::lock_guard<std::mutex> lock(m_lock);
        return events;
    }

private:
    std::mutex m_lock;
    std::vector<SERVICE_STATUS> statuses;
    std::vector<EventRecord> events;
};
