#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/coder/coder_context.h"
#include "app/coder/coder_result.h"
#include "app/opened/copy_at_exit.h"
#include "common/handles/unique_handle.h"
#include "crypto/codec/image_codec.h"
#include "crypto/io/file_stream.h"

class CBaseHeader;
class CTImage;
class HandleZipWriter;
class IPlainMemory;
class OpenedCopyTracker;

// Which key the coder's codec holds.
enum class CoderKeyState { None, SelfExtractorKey, FilesKey };

// Turns the user's files into image containers and back. One exists per process, owned by the
// main window; the window thread, the drop workers and the Explorer queue workers call it.
//
// Every file operation (one encryption, one decryption, one key load) holds m_operationLock for
// its whole length, so key switches, the last-output path and the codec's per-thread state of one
// operation never mix with another's. The lock is never held while waiting on another thread.
class CFileCoder : public ISelfExtractorWriter {
public:
    explicit CFileCoder(ICoderContext& context);
    // With the record of opened copies to use (tests give one with their own program launcher).
    CFileCoder(ICoderContext& context, std::unique_ptr<OpenedCopyTracker> copies);
    // And with the memory that holds plain content off the disk (not owned; it outlives the
    // coder). Tests give one that runs out.
    CFileCoder(ICoderContext& context, std::unique_ptr<OpenedCopyTracker> copies, IPlainMemory& plainMemory);
    ~CFileCoder();
    CFileCoder(const CFileCoder&) = delete;
    CFileCoder& operator=(const CFileCoder&) = delete;

    // Members the callers set before a decryption of the current file.
    int32_t m_openMode = 0;
    std::string m_currentFile;
    std::string m_outputFolder;
    int32_t m_allowOverwrite = 0;

    CImageCodec& Codec() { return m_codec; }
    // The writer of self-extractors; not owned. The coder's own unless another is set; with
    // none, building a self-extractor fails.
    void SetSelfExtractorWriter(ISelfExtractorWriter* writer) { m_selfExtractorWriter = writer; }

    // --- Keys
    // Makes the key that a container of this kind needs current: 1 nothing was loaded (the key in
    // place is kept, possibly none), 0 a key was loaded, -1 loading failed and no key is held.
    int EnsureKeyLoaded(int shareable, int selfExtractor);
    // 0 loaded, -1 failed (no key held then).
    int LoadKeyFromPassword(CoderKeyKind kind);
    bool KeyReloadNeeded();
    CoderKeyState GetKeyState() const;

    // --- Results
    // Writes a failure with the path of the file concerned to the error log; nothing while the
    // codec's stop is raised (the operation was cut short, not failed).
    void ReportCoderError(int code, const std::string& path);

    // --- Encrypting
    // Writes one container; on success the last output holds its path. With an output path the
    // container replaces that file, once it is completely written.
    CoderResult EncryptOneFile(const std::string& source, int shareable, int keepTimes, int keepExtension,
                               int compress, const std::string& outputPath);
    // The interactive road: reports every failure itself.
    CoderResult EncryptFileWithReport(const std::string& source, int shareable, int keepTimes, int keepExtension,
                                      const std::string& outputPath, int compress, int selfExtractor,
                                      int deleteOriginal);
    // The drop's road: as EncryptFileWithReport without an output path, but the container goes
    // where `namedAs` says (its folder, and its name with the new extension) under a free name,
    // reserved by creating it, so operations side by side never end in one container.
    CoderResult EncryptFileAsWithReport(const std::string& source, const std::string& namedAs, int shareable,
                                        int keepTimes, int keepExtension, int compress, int deleteOriginal);
    // The Explorer queue's road: reports nothing; -3 when the original cannot be deleted, -24
    // when the self-extractor cannot be written.
    CoderResult EncryptForQueue(const std::string& source, int shareable, int keepTimes, int keepExtension,
                                int selfExtractor, int compress, int deleteOriginal);
    // The intermediate ZIP of one compressed encryption. The path names it beside the source
    // (the container stores that name); `memory` holds it when it was kept off the disk, else it
    // is the hidden file at the path. Either way it carries the source's three times.
    struct IntermediateZip {
        std::string path;
        std::unique_ptr<FileStream> memory;
    };
    // Packs the source into an intermediate ZIP (deflated, or stored when deflate gains nothing);
    // the source's three times come back through the out arguments. A source small enough is
    // packed in memory; where memory runs out for it, it is packed on the disk instead.
    CoderResult CompressToIntermediate(const std::string& source, IntermediateZip& zip, FileTime* creation,
                                       FileTime* lastAccess, FileTime* lastWrite);
    // The output name for the source with the new extension: the first candidate that no file
    // holds ("$" and two letters before the suffix when the plain one is taken).
    static void MakeUniqueOutputName(std::string& out, const std::string& source, const std::string& newExtension,
                                     int keepExtension);
    static uint32_t ComputeSeedWord(uint64_t size, FileTime creation);
    // True for a file inside the System or the Windows folder, or when they cannot be known.
    static bool IsInWindowsFolder(const std::string& path);

    // --- Decrypting
    bool IsEncryptedFile(const std::string& path);
    // The Explorer decoder's road: 0 or -1; reports its failures.
    int DecryptOneFile(const std::string& container, const std::string& folder, int allowOverwrite);
    // The road of a container decrypted into a chosen folder: 1 or -1; reports its failures.
    int DecryptToFolder(const std::string& container, const std::string& folder, int allowOverwrite);
    // Writes the payload of an opened container into the folder under its stored name.
    CoderResult WriteDecryptedFile(CTImage& container, CBaseHeader& header, const std::string& folder,
                                   int allowOverwrite);
    // Containers below version 4: 0 or -1 (the failure already logged). `written` receives the
    // path of the file written.
    int DecodeImageContainer(const std::string& containerPath, const std::string& folder, CBaseHeader& header,
                             int allowOverwrite, std::string* written = nullptr);
    // Unpacks a decrypted intermediate ZIP file into its own folder and deletes it.
    CoderResult UnpackIntermediate(const std::string& zipPath, int allowOverwrite);

    // --- Decrypting the current file, and opened copies
    // The current file (the members above): in open mode decrypted into a new work subfolder and
    // opened with its program, which is then watched; otherwise decrypted into the output
    // folder. Open mode is cleared. 0, or -1 when the decryption failed (reported).
    int DecryptCurrentFile();
    // The same with the request's own values, which no other thread can change meanwhile.
    int DecryptCurrentFile(const std::string& container, const std::string& outputFolder, bool openMode,
                           int allowOverwrite);
    // Decrypts the container into a new work subfolder; `copy` receives the path of the file
    // written. The container is never deleted on this road. 0, or -1 (reported).
    int DecryptToTempFolder(const std::string& container, int allowOverwrite, std::string* copy = nullptr);
    // Puts back the changed copies whose program gave no process handle (their end cannot be
    // seen), after a pause that lets the program finish writing.
    void SyncOpenCopies();
    // Puts back the changed copies whose program has ended, then deletes them and their folders.
    void CleanupClosedCopies();
    // At exit, a file in the work folder: a copy of this run is put back when it changed and
    // deleted once it is unchanged or safely back. A file this run did not make has no
    // container to go back to: it is kept, and a log row says where it is.
    CopyAtExit ReencryptCopyAtExit(const std::string& copy);
    OpenedCopyTracker& Copies() { return *m_copies; }

    // --- Self-extractors
    // Writes the program of one container beside it (the container's name without its last two
    // extensions, ".exe", or a free name with "$" and two letters) and then deletes the
    // container. On any failure the container stays and nothing of the program remains.
    bool WriteSelfExtractor(const std::string& container, bool keepTimes, std::string& outPath);
    // The same as the encryption's hook: 0, or -24.
    int WriteSelfExtractor(const std::string& container, bool keepTimes) override;
    // One build: open once (true at once while `zip` is open), add each file (failures are
    // reported with -6, -8 or -27, and a file whose entry the program could not give back, see
    // IsRestorableEntryName, with -24; each leaves the file out), close, build, discard.
    bool OpenSelfExtractorZip(std::unique_ptr<HandleZipWriter>& zip, const std::string& zipPath);
    bool AddToSelfExtractorZip(HandleZipWriter* zip, const std::string& file, const std::string& subFolder);
    bool CloseSelfExtractorZip(std::unique_ptr<HandleZipWriter>& zip);
    // Encrypts the build's ZIP file into a container and wraps that into the program.
    CoderResult BuildSelfExtractorFromZip();
    // Deletes the placeholder rows and the ZIP file.
    bool DiscardSelfExtractorZip();
    // Placeholder rows "*0" to "*K-1" in the explorer table while a build runs.
    bool InsertBookkeepingRows();
    bool DeleteBookkeepingRows();

    // Copies taken under the operation lock: another thread's operation may change them.
    std::string GetLastOutputPath() const;
    std::string GetSelfExtractorPath() const;

private:
    int LoadKeyLocked(CoderKeyKind kind);
    // One packing of the source, in memory when allowed and it is small enough, else on the
    // disk. `outOfMemory` (optional) is set when memory ran out in memory: nothing is left then.
    CoderResult CompressAttempt(const std::string& source, bool mayUseMemory, IntermediateZip& zip,
                                FileTime* creation, FileTime* lastAccess, FileTime* lastWrite, bool* outOfMemory);
    // Without an output path the container takes a free name made from `namedAs` (the source when
    // empty).
    CoderResult EncryptLocked(const std::string& source, int shareable, int keepTimes, int keepExtension,
                              int compress, const std::string& outputPath, const std::string& namedAs,
                              std::string& written);
    CoderResult EncryptWithReportLocked(const std::string& source, int shareable, int keepTimes, int keepExtension,
                                        const std::string& outputPath, const std::string& namedAs, int compress,
                                        int selfExtractor, int deleteOriginal);
    // UnpackIntermediate, with the paths of the files it wrote.
    CoderResult UnpackIntermediateInto(const std::string& zipPath, int allowOverwrite,
                                       std::vector<std::string>* unpacked);
    // How DecryptRoad works: its failure reports, its target and the container afterwards.
    enum DecryptRoadFlags : unsigned {
        kBoxOpenFailure = 1,     // a container that cannot be opened is told in a box
        kIntoWorkSubfolder = 2,  // the folder is a new work subfolder, made once the container opened
        kKeepContainer = 4,      // never deleted afterwards, whatever the option says
    };
    int DecryptRoad(const std::string& container, const std::string& folder, int allowOverwrite, unsigned flags,
                    std::string* written = nullptr, int* shareable = nullptr);
    CoderResult WriteDecryptedFileTo(CTImage& container, CBaseHeader& header, const std::string& folder,
                                     int allowOverwrite, std::string* written);
    // Encrypts a changed copy back over its container: 1 done, 0 nothing to do, -1 failed
    // (reported, the copy and the container as they were).
    struct CopyOptions {
        int32_t keepExtension;
        int32_t keepTimes;
        int32_t compress;
    };
    static CopyOptions ReadCopyOptions();
    int ReencryptCopy(const std::string& copy, int32_t shareKind, const CopyOptions& options);

    ICoderContext& m_context;
    std::unique_ptr<OpenedCopyTracker> m_copies;
    IPlainMemory& m_plainMemory;
    ISelfExtractorWriter* m_selfExtractorWriter = this;
    CImageCodec m_codec;
    std::string m_lastSelfExtractor;                 // guarded by m_operationLock
    CoderKeyState m_keyState = CoderKeyState::None; // guarded by m_operationLock
    std::string m_lastOutput;                        // guarded by m_operationLock
    // The self-extractor build under way, guarded by m_operationLock.
    UniqueHandle m_sfxZipFile;
    std::string m_sfxZipPath;
    int32_t m_bookkeepingRows = 0;

    // Owned by the coder; held for each whole file operation and key load.
    mutable std::recursive_mutex m_operationLock;
};

// True when the path names an intermediate ZIP file: its extension is exactly ".qpz" and the
// file begins with the ZIP signature "PK".
bool IsIntermediateZip(const std::string& path);
