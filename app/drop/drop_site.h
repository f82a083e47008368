#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/codec/progress.h"

class CFileCoder;
class HandleZipWriter;

// The options a drop worker reads when it starts.
struct DropSettings {
    int32_t keepExtension = 1;               // "Conv"/"include_extension"
    int32_t deleteOriginal = 0;              // "Conv"/"delete_original_on_encoding"
    int32_t keepTimes = 0;
    int32_t compress = 0;
    int32_t allowOverwrite = 0;
    int32_t deleteContainersAfterDecoding = 1; // "Conv"/"delete_enc_file_on_decoding"
    int32_t deleteAddedFiles = 0;            // "Conv"/"delete_org_arch_files"
    int32_t openDecodeFolder = 0;
    int32_t openEncodeFolder = 0;
    int32_t openSelfExtractorFolder = 0;
    std::string selfExtractorFolder;         // "Conv"/"self_extractor_path", else the default folder
    std::string workFolder;                  // where opened containers are decrypted
};

// What the drop handler and its workers need of the main window and the rest of the program.
// The program's one is the main window's; tests put their own in. Calls marked "window thread"
// come from the handler only; the others from any worker.
class IDropSite {
public:
    virtual ~IDropSite() = default;

    virtual CFileCoder& Coder() = 0;
    // The owner of the folders the worker creates and of the Explorer windows it opens.
    virtual HWND Window() = 0;
    virtual std::atomic<int32_t>& SelfExtractorBuilds() = 0;

    // --- Window thread
    virtual int32_t Shareable() = 0;
    virtual int32_t AllowOverwriting() = 0;
    virtual int32_t Interactive() = 0;
    // Moves the controls' contents into the window's members, then gives its two folders.
    virtual void UpdateFromControls() = 0;
    virtual std::string DecryptedFilesFolder() = 0;
    virtual std::string EncryptedFilesFolder() = 0;
    // Reloads the published secured folders: true when any of the files lies in one.
    virtual bool TouchesSecuredFolder(const std::vector<std::string>& files) = 0;
    // The framework's message box; and a box over the main window with its own caption.
    virtual void ShowFrameworkBox(const std::string& text, UINT type) = 0;
    virtual void ShowWindowBox(const std::string& text, const char* caption, UINT type) = 0;
    // The self-extractor name dialog, modal over the main window: its result and the name.
    virtual INT_PTR AskSelfExtractorName(std::string& name) = 0;
    virtual bool SetSelfExtractorName(const std::string& name) = 0;

    // --- Workers
    virtual DropSettings ReadSettings() = 0;
    virtual bool EnsureSelfExtractorTable() = 0;
    virtual bool SetSelfExtractorPath(const std::string& folder) = 0;
    // Opens the build's collection ZIP file the first time; true while it is open.
    virtual bool OpenSelfExtractorZip(std::unique_ptr<HandleZipWriter>& zip) = 0;
    // Writes the self-extractor of an open build and discards the ZIP file; true when it was
    // written.
    virtual bool FinishSelfExtractor(std::unique_ptr<HandleZipWriter>& zip) = 0;
    // Decrypts a container into the folder; the coder reports its failures.
    virtual void DecryptContainer(const std::string& container, const std::string& folder, int32_t allowOverwrite) = 0;
    // The worker's overall progress dialog, made and placed on the calling thread (null when the
    // instance shows none).
    virtual std::unique_ptr<IProgressSink> OpenOverallProgress() = 0;
    virtual void ExploreFolder(const std::string& folder) = 0;
};
