#pragma once

#include <array>
#include <cstdint>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crypto/codec/codec_host.h"
#include "crypto/keys/key_material.h"
#include "crypto/codec/progress.h"

class CBaseHeader;
class CBufferedFileReader;
class CBufferedFileWriter;
class CTImage;
struct OperationKey;

// The engine object that encodes and decodes containers. One exists per process and every
// worker that encrypts, decrypts or searches uses it, so the key material sits behind keyLock_.
//
// Every encode and decode works on its own copy of the key, its own generators and its own
// per-file table: a version-1 decode derives the version-1 table into its copy and never switches
// the shared table, so operations on other threads are never affected by it. Failure texts and
// progress dialogs are kept per thread.
//
// Key operations return 0 for success and -1 for failure; the codec operations return the
// results documented with them.
class CImageCodec {
public:
    // Payloads above this many bytes get a progress dialog.
    static constexpr uint64_t kProgressThreshold = 5000000;

    CImageCodec() = default;
    CImageCodec(const CImageCodec&) = delete;
    CImageCodec& operator=(const CImageCodec&) = delete;

    // Builds the whole key from the password's SHA-256 as 64 hexadecimal digits (either case).
    // Any other text leaves no key loaded: the material is cleared and -1 returned. The text of
    // the key in force gives that key again without deriving it anew.
    int SetKeyFromPassword(const char* hashText);
    // Seeds a generator with `words`, fills KeySeedBlock, then derives the table from it (that
    // result is not used). Takes the words and wipes them. 0, or -1 when a digest fails.
    int BuildKeySeedBlock(std::vector<uint32_t> words);
    // KeyCheck and KeyTable from a 4,096-byte seed block; the version-1 variant for containers of
    // header version 1. A seed block starting with ten zero bytes zeroes the table and gives -1.
    int DeriveKeyTable(const uint8_t* seedBlock);
    int DeriveKeyTableV1(const uint8_t* seedBlock);
    // Zeroes the three blocks; returns -1 so callers can pass a failed key set on.
    int ClearKey();
    // True when the first and last ten bytes of the KeyTable are zero: the no-key state.
    bool IsKeyEmpty() const;

    // A consistent copy of the loaded key for one operation, taken under the lock, so a key load
    // or a table switch in another thread cannot change the material the operation works with.
    void CopyKeyMaterial(KeyMaterial& out) const;

    // The program around the codec; not owned. Set before the first worker starts; without one
    // the codec shows and logs nothing and writes a zero machine id.
    void SetHost(ICodecHost* host) { host_ = host; }

    // The program's end: while a stop is raised, an encode or decode under way fails at its next
    // chunk and a new one fails at once, so its worker reaches a safe point soon; the caller
    // removes what the operation wrote. Nothing is logged for such a failure. Raised and lowered
    // in pairs (several may be raised at once); any thread.
    void RaiseStop() { stops_.fetch_add(1); }
    void LowerStop() { stops_.fetch_sub(1); }
    bool StopRaised() const { return stops_.load() > 0; }

    // In the background instance, which works on the files users queue, a read-only file is made
    // writable so its original can go after it was encrypted; elsewhere nothing changes.
    void PrepareSource(const char* path);
    // Opens a file to encrypt. Hands back a reader and returns the file's size (> 0); -1 no
    // path, -2 the file does not open, -8 the file is empty (no reader then). In the background
    // instance a read-only source is made writable first.
    int64_t OpenSource(const char* path, std::unique_ptr<CBufferedFileReader>& reader);

    // Writes a whole container into `container` (made with CTImage::Create): bitmap headers,
    // header, filler and the AES stream of `size` source bytes. 1, or -1 when a write or the
    // stream failed (a stream failure is logged with the source path). Everything is written
    // when it returns 1; the caller sets the container's times afterwards.
    int EncodeAes(CTImage& container, CBufferedFileReader& source, uint32_t size, const char* sourcePath,
                  uint32_t seedWord, bool shareable, bool compressed);

    // Decode a container opened with CTImage::OpenEncrypted into `output`, then set the output's
    // three times from the header (after its last write). The header's data length, or:
    //  -34 empty image, unreadable or truncated payload   -17 not 24 bits per pixel
    //  -18 image smaller than the header, or a damaged header (an XOR decode of a file that ends
    //      in an AES stream)                               -19 side differs from the width
    //  -20 the key check differs (wrong password)           -21 the stream cannot be reached
    //  -22 the stream failed: GetLastErrorText holds why    -33 bytes left behind the stream
    // The checks come before any output byte. On failure the caller deletes the output.
    int64_t DecodeAesToFile(CTImage& container, const CBaseHeader& header, CBufferedFileWriter& output);
    int64_t DecodeXorToFile(CTImage& container, const CBaseHeader& header, CBufferedFileWriter& output);

    // Decodes a container below version 4 read whole with CTImage::Load: its payload starts
    // right behind the 69 header bytes. The data length with the bytes in `data`, or -1 (empty
    // image, not 24 bits), -2 (smaller than the header, or the payload runs past the pixels),
    // -3 (side differs), -4 (key check differs). Outside the background instance the first two
    // show "The file is not an encrypted file."; so does a damaged header (the file ends in an AES
    // stream), -2. A payload too large to be held in memory gives -2 without a box.
    int64_t DecodeXorToMemory(const CTImage& container, const CBaseHeader& header, std::vector<uint8_t>& data);

    // Writes decoded bytes to a new file and sets its three times from the header. The bytes
    // written, or -1 no path, -35 the file exists and `allowOverwrite` is off, -2 the file cannot
    // be created or written (a partly written file is removed).
    int64_t WriteDecodedFile(const char* path, const CBaseHeader& header, const uint8_t* data, uint32_t count,
                             bool allowOverwrite);

    // True when an image read with CTImage::LoadHead starts with a container header.
    bool IsEncryptedImage(const CTImage& image) const;

    // Puts the normal table back when the version-1 variant is in force. Decodes never leave it
    // in force (they switch their own copy); this undoes a DeriveKeyTableV1 made on the codec.
    void RestoreKeyTable();

    // The failure text of the calling thread's last failed AES decode (result -22); empty when
    // it had none.
    std::string GetLastErrorText() const;

    // Progress dialogs, one per thread. The calling thread's dialog, or null.
    IProgressSink* GetThreadProgressDialog();
    // Replaces the calling thread's dialog with a new one (range 0 to `steps`, position 0, step
    // 1): how the coder prepares a long step. `steps` is kZipAndCodecProgressSteps when a ZIP
    // step and the codec both step the dialog, kCodecProgressSteps when only the codec does.
    // Null where the host makes no dialogs.
    IProgressSink* NewThreadProgressDialog(int steps);
    // Destroys and forgets the calling thread's dialog, if any.
    void ReleaseProgressDialog();

private:
    int BuildKeySeedBlockLocked(std::vector<uint32_t>& words);
    int DeriveKeyTableLocked(const uint8_t* seedBlock, KeyTableForm form);

    // Owned by this codec. Held for each whole key unit (a load, a clear, a table switch, a copy)
    // and never while waiting on another thread.
    mutable std::mutex keyLock_;
    KeyMaterial key_;  // guarded by keyLock_
    // SHA-256 of the password text the key in force was derived from, when it was; guarded by
    // keyLock_. Any other change of the key forgets it.
    std::array<uint8_t, 32> keySource_{};
    bool keySourceValid_ = false;

    // The key of one operation: a copy of the loaded key with the table of the container's
    // header version in force.
    void CopyKeyForVersion(uint8_t headerVersion, KeyMaterial& out) const;
    // The checks shared by both file decoders, in their order, with the operation's key made
    // on the way: 0 and the per-file table built when they pass, else the result code.
    int PrepareDecode(const CTImage& container, const CBaseHeader& header, OperationKey& op) const;
    // The calling thread's dialog, made when missing (position 0, step 1, the control's range of
    // a hundred: only the codec steps it); null without a host.
    IProgressSink* ThreadProgressDialogOrNew();
    std::unique_ptr<IProgressSink> MakeProgressDialog() const;
    void SetLastErrorText(const std::string& text);
    bool IsSystemInstance() const { return host_ == nullptr || host_->IsSystemInstance(); }

    ICodecHost* host_ = nullptr;
    std::atomic<int> stops_{0};

    // Owned by this codec; held only around map operations, never while a dialog is stepped.
    mutable std::mutex threadStateLock_;
    std::map<std::thread::id, std::unique_ptr<IProgressSink>> progress_;  // guarded
    std::map<std::thread::id, std::string> lastErrorText_;                // guarded
};
