#include "app/coder/file_coder.h"

CFileCoder::CFileCoder(ICoderContext& context) : m_context(context) {}

CFileCoder::~CFileCoder() = default;

void CFileCoder::ReportCoderError(int code, const std::string& path) {
    if (code >= 0) return;
    ReportCoderResult(code, path, m_codec.GetLastErrorText());
}
