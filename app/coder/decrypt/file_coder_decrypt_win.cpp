// One container back to the user's file.
#include <windows.h>

#include <cstdio>
#include <memory>

#include "app/coder/coder_texts.h"
#include "app/coder/decrypt/decrypt_output.h"
#include "app/coder/file_coder.h"
#include "app/coder/names/output_name.h"
#include "common/zip/bare_name.h"
#include "common/zip/zip_files.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "crypto/io/buffered_file_writer.h"
#include "crypto/io/system_file.h"
#include "settings/log/log_table.h"
#include "settings/paths/work_folder.h"
#include "settings/text/text_convert.h"

namespace {

// The text from the last dot of the path's last component, lower-cased; empty without a dot.
std::string LastComponentExtension(const std::string& path) {
    std::string name = LastPathComponent(path);
    LowerAnsiInPlace(name);
    const char* dot = FindLastCharDbcs(name.c_str(), '.');
    return dot == nullptr ? std::string() : std::string(dot);
}

}  // namespace

bool CFileCoder::IsEncryptedFile(const std::string& path) {
    const std::string extension = LastComponentExtension(path);
    // A foreign extension is turned down without opening the file; a name with no extension at all
    // still goes on to the header check.
    if (!extension.empty() && extension != kShareableExtension && extension != kContainerExtension) return false;
    CTImage image;
    if (!image.LoadHead(path.c_str(), kHeaderFixedSize)) return false;
    return m_codec.IsEncryptedImage(image);
}

int CFileCoder::DecryptOneFile(const std::string& container, const std::string& folder, int allowOverwrite) {
    return DecryptRoad(container, folder, allowOverwrite, 0) < 0 ? -1 : 0;
}

// Differs from DecryptOneFile in two ways: success is 1 instead of 0, and a container that cannot
// be opened brings up an error box.
int CFileCoder::DecryptToFolder(const std::string& container, const std::string& folder, int allowOverwrite) {
    return DecryptRoad(container, folder, allowOverwrite, kBoxOpenFailure) < 0 ? -1 : 1;
}

// Runs the steps in a fixed order: open the container, settle the folder, load the key, write the
// file, then perhaps delete the container. Each failure is reported or logged here and becomes -1,
// so callers need not report it again.
int CFileCoder::DecryptRoad(const std::string& container, const std::string& folder, int allowOverwrite,
                            unsigned flags, std::string* written, int* shareable) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    CTImage image;
    CBaseHeader header;
    if (!image.OpenEncrypted(container.c_str(), &header)) {
        if ((flags & kBoxOpenFailure) == 0) {
            ReportCoderError(coder_code::kNoDecryptionKey, container);
            return -1;
        }
        char text[kCoderMessageSize];
        std::snprintf(text, sizeof text, kNotRestoredFormat, image.GetErrorText());
        LogError(text, container, 0);
        m_context.ShowErrorBox(text);
        return -1;
    }
    // With kIntoWorkSubfolder the folder argument is ignored; a caller learns the place through
    // `written`.
    const std::string target = (flags & kIntoWorkSubfolder) != 0 ? MakeTempWorkSubfolder() : folder;
    if (target.empty()) {
        ReportCoderError(coder_code::kCannotCreate, container);
        return -1;
    }
    // Has to follow OpenEncrypted, since the header it filled decides which kind of key is asked
    // for.
    if (EnsureKeyLoaded(header.IsShareable() ? 1 : 0, 0) == -1) {
        ReportCoderError(coder_code::kNoDecryptionKey, container);
        return -1;
    }
    // Set before the writing, so the caller has it even when the decryption then fails.
    if (shareable != nullptr) *shareable = header.IsShareable() ? 1 : 0;
    const CoderResult r = WriteDecryptedFileTo(image, header, target, allowOverwrite, written);
    if (r < 0) {
        ReportCoderError(r, container);
        return -1;
    }
    // Reached only after the output is complete, and WriteDecryptedFileTo has closed the container
    // by then, so it is not held open here. A container that cannot be deleted is only logged: the
    // decryption still counts as successful.
    if ((flags & kKeepContainer) == 0 && m_context.DeleteContainerAfterDecoding() != 0 &&
        !DeleteFileA(container.c_str())) {
        LogError(kContainerNotDeletedText, container, 0);
    }
    return 0;
}

CoderResult CFileCoder::WriteDecryptedFile(CTImage& container, CBaseHeader& header, const std::string& folder,
                                           int allowOverwrite) {
    return WriteDecryptedFileTo(container, header, folder, allowOverwrite, nullptr);
}

// Decodes into a DecryptOutput, commits it and, for a compressed payload, unpacks the committed
// ZIP file beside itself. Every return path closes the container and releases the progress dialog.
// The lock is recursive, so coming here from DecryptRoad, which already holds it, does not block.
CoderResult CFileCoder::WriteDecryptedFileTo(CTImage& container, CBaseHeader& header, const std::string& folder,
                                             int allowOverwrite, std::string* written) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    // A compressed payload is stepped twice: by the decode and by the unpacking.
    if (static_cast<uint64_t>(container.GetReadSize()) > CImageCodec::kProgressThreshold) {
        const bool unpacked = header.GetVersion() >= kHeaderVersion && header.IsCompressed();
        m_codec.NewThreadProgressDialog(unpacked ? kZipAndCodecProgressSteps : kCodecProgressSteps);
    }
    if (header.GetVersion() < kHeaderVersion) {
        // The path is copied before the close because DecodeImageContainer opens the container
        // again by name, in an image of its own.
        const std::string path = container.GetPath();
        container.Close();
        const int r = DecodeImageContainer(path, folder, header, allowOverwrite, written);
        m_codec.ReleaseProgressDialog();
        return r;
    }
    auto fail = [&](CoderResult code) {
        container.Close();
        m_codec.ReleaseProgressDialog();
        return code;
    };
    // The stored name is outside input: only its bare file name is joined to the folder.
    const std::string name = ReduceToBareName(header.GetName());
    if (name.empty()) return fail(coder_code::kCannotCreate);
    const std::string target = JoinUnderFolder(folder, {name});
    const bool compressed = header.IsCompressed();

    DecryptOutput output;
    const DecryptOutput::Open opened = output.Begin(target, allowOverwrite != 0);
    // For a compressed container the name in the way is that of the intermediate ZIP file, not of
    // the user's file, so it is not reported as an existing output.
    if (opened == DecryptOutput::Open::Exists) return fail(compressed ? coder_code::kCannotCreate : coder_code::kOutputExists);
    if (opened != DecryptOutput::Open::Ok) return fail(coder_code::kCannotCreate);

    // From here the writer owns the handle, while `output` keeps only the path. The writer is
    // declared later and so destroyed first, which closes the file before the destructor of
    // `output` may delete it.
    CBufferedFileWriter writer(std::make_unique<SystemFile>(output.ReleaseHandle()));
    const int64_t decoded = header.IsAesStream() ? m_codec.DecodeAesToFile(container, header, writer)
                                                 : m_codec.DecodeXorToFile(container, header, writer);
    // Done before the result is looked at, so that a failed decode restores the table too.
    m_codec.RestoreKeyTable();
    container.Close();
    // Closing can fail as well, and then the file may be incomplete: it is treated like a failed
    // decode. It also has to come before Abandon and Commit, which need the file closed.
    const bool closed = writer.Close();
    if (decoded < 0 || !closed) {
        output.Abandon();
        m_codec.ReleaseProgressDialog();
        return decoded < 0 ? static_cast<CoderResult>(decoded) : coder_code::kCannotCreate;
    }
    if (!output.Commit()) {
        m_codec.ReleaseProgressDialog();
        return coder_code::kCannotCreate;
    }
    CoderResult r = 0;
    if (written != nullptr) *written = target;
    if (compressed) {
        std::vector<std::string> unpacked;
        r = UnpackIntermediateInto(target, allowOverwrite, &unpacked);
        // The entries come back with the times of the original file, which the header keeps.
        if (r == 0) {
            // The result is ignored: an entry whose times cannot be set is still a good file.
            for (const std::string& path : unpacked) SetFileTimesAt(path, header);
        }
        // The file as it was unpacked: its name can differ from the stored one less ".qpz".
        if (written != nullptr) *written = unpacked.empty() ? std::string() : unpacked.front();
    }
    m_codec.ReleaseProgressDialog();
    return r;
}

// Decodes the whole container in memory, cuts the extension off the end of the data and joins it
// to the container's own base name. Returns 0, kOutputExists for the caller to report, or -1 after
// logging the details.
int CFileCoder::DecodeImageContainer(const std::string& containerPath, const std::string& folder,
                                     CBaseHeader& header, int allowOverwrite, std::string* written) {
    std::lock_guard<std::recursive_mutex> lock(m_operationLock);
    CTImage image;
    if (!image.Load(containerPath.c_str())) {
        LogError(kOldContainerLoadText, containerPath, 0);
        return -1;
    }
    std::vector<uint8_t> data;
    const int64_t decoded = m_codec.DecodeXorToMemory(image, header, data);
    image.Close();
    m_codec.RestoreKeyTable();
    if (decoded < 0) {
        static const char* const kTexts[] = {kOldContainerDepthText, kOldContainerSizeText, kOldContainerSideText,
                                             kOldContainerPasswordText};
        // Maps -1 to -4 onto indexes 0 to 3; a code such as -5 gives 4 and falls back to the
        // general load text.
        const int64_t index = -decoded - 1;
        LogError(index >= 0 && index < 4 ? kTexts[index] : kOldContainerLoadText, containerPath, 0);
        return -1;
    }
    // The last bytes hold the original extension, NUL-padded.
    const size_t extensionBytes = header.GetVersion() == 3 ? 20 : 10;
    // The smaller of the two counts keeps the pointer arithmetic below inside the buffer.
    const size_t count = static_cast<size_t>(decoded) < data.size() ? static_cast<size_t>(decoded) : data.size();
    // Without this check the unsigned subtraction would wrap: 15 bytes in a version 3 container
    // are fewer than the 20 of the extension field.
    if (count < extensionBytes) {
        LogError(kOldContainerSizeText, containerPath, 0);
        return -1;
    }
    // With version 3 and 1020 bytes, the extension field starts at 1000 and the first 1000 bytes
    // are the content.
    const char* extensionStart = reinterpret_cast<const char*>(data.data() + count - extensionBytes);
    // strnlen stops at the field's end, so an extension that fills it without a NUL is taken
    // whole.
    std::string extension(extensionStart, strnlen(extensionStart, extensionBytes));

    std::string base = OldContainerBaseName(containerPath);
    const std::string name = ReduceToBareName(base + extension);
    const std::string output = JoinUnderFolder(folder, {name});
    // Changes the caller's header too; the codec receives it with this name when it writes the
    // file.
    header.SetName(base.c_str(), extension.c_str());

    CoderResult result = name.empty() ? -1 : 0;
    if (result == 0) {
        result = WriteOldContainerOutput(m_codec, output, header, data.data(),
                                          static_cast<uint32_t>(count - extensionBytes), allowOverwrite != 0);
    }
    // Kept apart from the other failures and not logged here, so that the caller can tell a taken
    // name from a failed write.
    if (result == coder_code::kOutputExists) return coder_code::kOutputExists;
    if (result < 0) {
        char text[kCoderMessageSize * 2];
        std::snprintf(text, sizeof text, kOldContainerWriteFormat, containerPath.c_str(), output.c_str());
        LogError(text, output, 0);
        return -1;
    }
    if (written != nullptr) *written = output;
    return 0;
}
