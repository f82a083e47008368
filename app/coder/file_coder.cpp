/*
 * Fills in a default copy tracker and heap memory through a chain of constructors, passes codec
 * failures on to the error report, and hands out the last paths as copies made under the operation
 * lock.
 */
#include "app/coder/file_coder.h"

#include <utility>

#include "app/opened/opened_copy_tracker.h"
#include "crypto/io/plain_memory.h"

CFileCoder::CFileCoder(ICoderContext& context)
    : CFileCoder(context, std::make_unique<OpenedCopyTracker>()) {}

CFileCoder::CFileCoder(ICoderContext& context, std::unique_ptr<OpenedCopyTracker> copies)
    : CFileCoder(context, std::move(copies), HeapPlainMemory()) {}

// A null tracker is replaced by a new one, so Copies() can dereference m_copies without a check.
CFileCoder::CFileCoder(ICoderContext& context, std::unique_ptr<OpenedCopyTracker> copies, IPlainMemory& plainMemory)
    : m_context(context), m_copies(copies ? std::move(copies) : std::make_unique<OpenedCopyTracker>()),
      m_plainMemory(plainMemory) {}

CFileCoder::~CFileCoder() = default;

void CFileCoder::ReportCoderError(int code, const std::string& path) {
    if (code >= 0 || m_codec.StopRaised()) return;
    ReportCoderResult(code, path, m_codec.GetLastErrorText());
}

std::string CFileCoder::GetLastOutputPath() const {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    return m_lastOutput;
}

std::string CFileCoder::GetSelfExtractorPath() const {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    return m_lastSelfExtractor;
}
