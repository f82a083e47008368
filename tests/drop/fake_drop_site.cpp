/*
 * Plays the drop window for tests: questions are answered from fields the test has set, while
 * boxes, calls, explored folders and progress go into lists guarded by one mutex. ZIP building and
 * decryption are handed to the real coder, with the outcome noted in the call list. The list
 * getters copy under that mutex, so a test can look while workers are still adding. Progress sinks
 * refer back into the site, so the site must outlive them.
 */
#include "fake_drop_site.h"

#include <algorithm>

namespace drop_test {

// Finds its record by index, not by pointer, because opening another sink can reallocate
// m_progress.
class RecordingProgress : public IProgressSink {
public:
    RecordingProgress(FakeDropSite& site, size_t index) : m_site(site), m_index(index) {}
    // Takes the site's lock, so a sink must not be destroyed by code that already holds it.
    ~RecordingProgress() override { Change([](ProgressRecord& r) { r.closed = true; }); }
    int SetRange(int lower, int upper) override {
        Change([&](ProgressRecord& r) {
            r.lower = lower;
            r.upper = upper;
        });
        return 1;
    }
    // Positions are not kept; only StepIt calls show up in the record.
    int SetPos(int) override { return 1; }
    int SetStep(int step) override {
        Change([&](ProgressRecord& r) { r.step = step; });
        return 1;
    }
    int StepIt() override {
        Change([](ProgressRecord& r) { ++r.steps; });
        return 1;
    }
    void PumpMessages() override {}

private:
    // The callback runs with the lock held and must not call a site method that locks, since
    // std::mutex is not recursive.
    template <class F> void Change(F change) {
        std::lock_guard<std::mutex> hold(m_site.m_lock);
        change(m_site.m_progress[m_index]);
    }
    FakeDropSite& m_site;
    size_t m_index;
};

void FakeDropSite::Record(const std::string& call) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(call);
}

std::vector<Box> FakeDropSite::Boxes() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_boxes;
}

std::vector<std::string> FakeDropSite::Explored() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_explored;
}

std::vector<std::string> FakeDropSite::Calls() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_calls;
}

std::vector<ProgressRecord> FakeDropSite::Progress() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_progress;
}

// Compares whole strings exactly, so a path differing only in letter case does not count as
// secured.
bool FakeDropSite::TouchesSecuredFolder(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        if (std::find(securedFiles.begin(), securedFiles.end(), file) != securedFiles.end()) return true;
    }
    return false;
}

// The empty caption is what tells these boxes apart from window boxes in the shared list.
void FakeDropSite::ShowFrameworkBox(const std::string& text, UINT type) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_boxes.push_back(Box{text, "", type});
}

void FakeDropSite::ShowWindowBox(const std::string& text, const char* caption, UINT type) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_boxes.push_back(Box{text, caption, type});
}

// The typed name is handed back whatever nameResult says, even for a cancel.
INT_PTR FakeDropSite::AskSelfExtractorName(std::string& name) {
    ++namesAsked;
    name = typedName;
    return nameResult;
}

bool FakeDropSite::SetSelfExtractorName(const std::string& name) {
    Record("name:" + name);
    return true;
}

bool FakeDropSite::EnsureSelfExtractorTable() {
    // Noted before the answer, so the call is listed even when tableMade is false.
    Record("table");
    return tableMade;
}

bool FakeDropSite::SetSelfExtractorPath(const std::string& folder) {
    Record("path:" + folder);
    return true;
}

bool FakeDropSite::OpenSelfExtractorZip(std::unique_ptr<HandleZipWriter>& zip) {
    return m_coder.OpenSelfExtractorZip(zip, zipPath);
}

bool FakeDropSite::FinishSelfExtractor(std::unique_ptr<HandleZipWriter>& zip) {
    // A failed close returns early: nothing is copied, built or discarded.
    if (!m_coder.CloseSelfExtractorZip(zip)) {
        Record("finish:none");
        return false;
    }
    // Must come before the discard below; FALSE lets the copy replace an existing file.
    if (!keptZip.empty()) CopyFileA(zipPath.c_str(), keptZip.c_str(), FALSE);
    // The coder's own build writes the program beside the ZIP file.
    const bool written = buildWritten && m_coder.BuildSelfExtractorFromZip() >= 0;
    // Runs after a failed build too. With buildWritten false the coder is never asked to build.
    m_coder.DiscardSelfExtractorZip();
    Record(std::string("finish:") + (written ? "written" : "failed"));
    return written;
}

void FakeDropSite::DecryptContainer(const std::string& container, const std::string& folder,
                                    int32_t allowOverwrite) {
    // Container "a" and folder "b" are listed as "decrypt:a>b", before the decryption starts.
    Record("decrypt:" + container + ">" + folder);
    m_coder.DecryptToFolder(container, folder, allowOverwrite);
}

std::unique_ptr<IProgressSink> FakeDropSite::OpenOverallProgress() {
    // Adding the record and taking its index under one lock gives two workers different records.
    std::lock_guard<std::mutex> hold(m_lock);
    m_progress.emplace_back();
    return std::make_unique<RecordingProgress>(*this, m_progress.size() - 1);
}

void FakeDropSite::ExploreFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_explored.push_back(folder);
}

} // namespace drop_test
