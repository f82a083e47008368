#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "app/queue/work_queue_item.h"
#include "settings/options/option_keys.h"

class CFileCoder;

// What the Explorer queue's workers share with the main window of the background instance: the
// coder, the job queue behind its mutex, the stop flag with its wake event, and the three events
// that tell Zelmor whether the workers are busy. The window owns all of it and outlives the
// workers (they are joined before it goes).
struct QueueHost {
    CFileCoder* coder = nullptr;
    WorkQueue* jobs = nullptr;    // only under queueMutex
    HANDLE queueMutex = nullptr;
    HANDLE wakeEvent = nullptr;   // set with the stop flag: ends the idle encoder's wait at once
    HANDLE decoderIdle = nullptr; // "...DECODER_THREAD_WORKING": clear while a decrypt batch runs
    HANDLE encoderIdle = nullptr; // "...ENCODER_THREAD_WORKING": clear while the encoder works a job
    HANDLE batchDone = nullptr;   // "...EVENT_QUEUED_FILES_PROCESSING"
    std::function<bool()> stopRequested;
    // The options, read afresh at each use.
    std::function<int32_t(const FlagKey&)> readFlag;
};
