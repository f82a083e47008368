#pragma once

// A drop site for the handler's and the worker's tests: a real coder over the test's reg.db,
// folders and options the test sets, and records of the boxes, dialogs, builds and Explorer
// windows instead of the window's own.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/coder/file_coder.h"
#include "app/coder/zip/handle_zip_writer.h"
#include "app/drop/drop_site.h"

namespace drop_test {

struct Box {
    std::string text;
    std::string caption; // empty for the framework's box
    UINT type = 0;
};

// The progress a worker showed: its range and every step.
struct ProgressRecord {
    int lower = -1;
    int upper = -1;
    int step = 0;
    int steps = 0;
    bool closed = false;
};

class FakeDropSite : public IDropSite {
public:
    explicit FakeDropSite(CFileCoder& coder) : m_coder(coder) {}

    // What the test sets.
    int32_t shareable = 1;
    int32_t allowOverwriting = 0;
    int32_t interactive = 1;
    std::string decryptedFolder;
    std::string encryptedFolder;
    std::vector<std::string> securedFiles; // a drop holding one of them touches a secured folder
    INT_PTR nameResult = IDOK;
    std::string typedName;
    bool tableMade = true;
    bool buildWritten = true; // false: an open build fails; true: the coder writes its program
    std::string zipPath;      // the build's collection ZIP file; the program is written beside it
    std::string keptZip;      // when set, the closed ZIP file is copied here before it goes
    DropSettings settings;
    std::atomic<int32_t> builds{0};

    // What the handler and the workers did.
    std::vector<Box> Boxes();
    std::vector<std::string> Explored();
    std::vector<std::string> Calls();
    std::vector<ProgressRecord> Progress();
    int namesAsked = 0;
    int updates = 0;

    CFileCoder& Coder() override { return m_coder; }
    HWND Window() override { return nullptr; }
    std::atomic<int32_t>& SelfExtractorBuilds() override { return builds; }
    int32_t Shareable() override { return shareable; }
    int32_t AllowOverwriting() override { return allowOverwriting; }
    int32_t Interactive() override { return interactive; }
    void UpdateFromControls() override { ++updates; }
    std::string DecryptedFilesFolder() override { return decryptedFolder; }
    std::string EncryptedFilesFolder() override { return encryptedFolder; }
    bool TouchesSecuredFolder(const std::vector<std::string>& files) override;
    void ShowFrameworkBox(const std::string& text, UINT type) override;
    void ShowWindowBox(const std::string& text, const char* caption, UINT type) override;
    INT_PTR AskSelfExtractorName(std::string& name) override;
    bool SetSelfExtractorName(const std::string& name) override;
    DropSettings ReadSettings() override { return settings; }
    bool EnsureSelfExtractorTable() override;
    bool SetSelfExtractorPath(const std::string& folder) override;
    bool OpenSelfExtractorZip(std::unique_ptr<HandleZipWriter>& zip) override;
    bool FinishSelfExtractor(std::unique_ptr<HandleZipWriter>& zip) override;
    void DecryptContainer(const std::string& container, const std::string& folder, int32_t allowOverwrite) override;
    std::unique_ptr<IProgressSink> OpenOverallProgress() override;
    void ExploreFolder(const std::string& folder) override;

private:
    friend class RecordingProgress;
    void Record(const std::string& call);

    CFileCoder& m_coder;
    std::mutex m_lock; // workers record from their threads
    std::vector<Box> m_boxes;
    std::vector<std::string> m_explored;
    std::vector<std::string> m_calls;
    std::vector<ProgressRecord> m_progress;
};

} // namespace drop_test
