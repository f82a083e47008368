#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "app/queue/file_work_identity.h"
#include "app/queue/work_queue_item.h"

// The settings that every job of a watched folder carries, read when the job is built.
struct WatchJobOptions {
    int32_t deleteOriginal = 0; // "Conv"/"delete_original_on_encoding"
    int32_t keepExtension = 1;  // "Conv"/"include_extension"
    int32_t compress = 0;
    int32_t keepTimes = 0;
};

// What the watched folders need from the program: its settings, the background instance's
// option-update event and job queue, the drive types, the secured folders and the user the
// background instance works for. The program's host reaches the application object and the main
// window; tests give their own. Called on the main window's thread.
class WatchHost {
public:
    virtual ~WatchHost() = default;

    // Settings, read afresh at each call. "auto_enc_dir"/"watching_dir" (empty when missing) and
    // "update" (0 when missing); the rebuild clears "update".
    virtual std::string WatchingDir() = 0;
    virtual int32_t UpdatePending() = 0;
    virtual void ClearUpdatePending() = 0;
    virtual WatchJobOptions JobOptions() = 0;

    // True in the background instance, the only one that acts on watched folders.
    virtual bool IsBackground() = 0;
    // The option-update event; null when this instance has none.
    virtual HANDLE OptionUpdateEvent() = 0;
    // The main window's job queue with its mutex; false when there is none.
    virtual bool JobQueue(HANDLE& mutex, WorkQueue*& jobs) = 0;
    virtual UINT DriveType(const std::string& root) = 0;
    // Publishes the secured folders again, logging those still unusable.
    virtual void ReloadSecuredFolders() = 0;

    // The user the background instance works for: file work on the watched folders runs as
    // that user (the same identity as the encoder's).
    virtual IFileWorkIdentity& FileWork() = 0;
};
