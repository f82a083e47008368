#include "sfxstub/extract/folder_decoder_win.h"

#include <memory>

#include "common/handles/unique_handle.h"
#include "common/zip/bare_name.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/io/system_file.h"
#include "settings/text/path_join.h"
#include "sfxstub/decoder/stub_texts.h"
#include "sfxstub/extract/new_file_win.h"

namespace {

constexpr size_t kOutputPathLimit = 520;
constexpr char kIntermediateExtension[] = ".qpz";

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The self-extractor's payload archive, by the name it is stored under (any letter case).
bool NamesIntermediate(const std::string& name) {
    const size_t n = sizeof kIntermediateExtension - 1;
    return name.size() >= n && _stricmp(name.c_str() + name.size() - n, kIntermediateExtension) == 0;
}

} // namespace

int CFolderDecoder::Say(const std::string& text, const char* caption, UINT type, bool owned) {
    return prompts_->Show(owned ? owner_ : nullptr, text, caption, type);
}

int CFolderDecoder::DecryptToFolder(const CBaseHeader& header, CTImage& container, const std::string& folder,
                                    const std::string& copyPath) {
    if (header.GetVersion() < kHeaderVersion) {
        container.Close();
        Say(stub_text::kUnsupportedVersion, stub_text::kDecryptCaption, MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    // The stored name comes from the file: only its bare file name becomes a path.
    const std::string name = ReduceToBareName(header.GetName());
    const std::string outputPath = JoinPath(folder, name);
    if (name.empty() || outputPath.size() >= kOutputPathLimit) {
        container.Close();
        Say(FormatText(stub_text::kCannotWriteFormat, copyPath.c_str(), outputPath.c_str()), stub_text::kDecryptCaption,
            MB_OK | MB_ICONINFORMATION);
        return -1;
    }

    const bool compressed = header.IsCompressed();
    std::string checkPath = outputPath;
    if (compressed) {
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || name.compare(dot, std::string::npos, kIntermediateExtension) != 0) {
            // A compressed payload is always stored as its archive: any other name is a damaged header.
            container.Close();
            Say(stub_text::kHeaderWrong, stub_text::kDecryptCaption, MB_OK | MB_ICONINFORMATION);
            return -1;
        }
        checkPath.resize(outputPath.size() - (name.size() - dot));
    }
    const bool replacing = Exists(checkPath);
    if (replacing &&
        Say(FormatText(stub_text::kReplaceQuestionFormat, checkPath.c_str()), stub_text::kCaption,
            MB_YESNO | MB_ICONQUESTION) != IDYES) {
        container.Close();
        return -1;
    }

    // The intermediate archive is hidden and always new; a plain output is new too and takes the
    // place of an existing file only once it was decrypted whole.
    std::string createdPath;
    UniqueHandle file = CreateNewFile(outputPath, compressed ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL,
                                      kOutputPathLimit, &createdPath);
    if (!file) {
        container.Close();
        Say(FormatText(stub_text::kCannotWriteFormat, copyPath.c_str(), outputPath.c_str()), stub_text::kDecryptCaption,
            MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    CBufferedFileWriter writer(std::make_unique<SystemFile>(file.release()));
    const int64_t result = header.IsAesStream() ? DecodeAesToFile(container, header, writer)
                                                : DecodeXorToFile(container, header, writer);
    container.Close();
    const bool closed = writer.Close();
    if (result < 0 || !closed) {
        DeleteFileA(createdPath.c_str());
        std::string text;
        switch (result) {
        case kNoImage: text = stub_text::kNoImage; break;
        case kNot24Bits: text = stub_text::kNot24Bits; break;
        case kSmallerThanHeader: text = stub_text::kHeaderWrong; break;
        case kSideMismatch: text = stub_text::kSideLength; break;
        case kKeyCheckMismatch: text = stub_text::kPasswordUnmatched; break;
        case kCannotReachStream: text = stub_text::kCannotSeek; break;
        case kStreamFailed: text = GetLastErrorText(); break;
        default: text = kStubDecryptTexts.writeData; break; // decoded whole, but the file did not close
        }
        Say(text, stub_text::kDecryptCaption, MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    std::string finalPath = createdPath;
    if (!compressed && createdPath != outputPath) {
        if (!MoveFileExA(createdPath.c_str(), outputPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            DeleteFileA(createdPath.c_str());
            Say(FormatText(stub_text::kCannotWriteFormat, copyPath.c_str(), outputPath.c_str()),
                stub_text::kDecryptCaption, MB_OK | MB_ICONINFORMATION);
            return -1;
        }
        finalPath = outputPath;
    }
    // The payload archive holds the user's files in the clear: when it cannot be unpacked it is
    // no success, and it does not stay behind.
    if (ExtractArchive(finalPath) != 0 && (compressed || NamesIntermediate(name))) {
        DeleteFileA(finalPath.c_str());
        Say(stub_text::kPayloadMissing, stub_text::kCaption, MB_OK | MB_ICONERROR);
        return -1;
    }
    return 0;
}
