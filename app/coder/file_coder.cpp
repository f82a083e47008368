#include "app/coder/file_coder.h"

CFileCoder::CFileCoder(ICoderContext& context) : m_context(context) {}

CFileCoder::~CFileCoder() = default;

void CFileCoder::ReportCoderError(int code, const std::string& path) {
    if (code >= 0) return;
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
