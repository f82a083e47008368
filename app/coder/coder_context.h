#pragma once

#include <cstdint>
#include <string>

// The two keys a coder can hold, each derived from a password the user stored.
enum class CoderKeyKind { SelfExtractor, Files };

// What the file coder needs of the program around it: the stored key entries and options, the
// session it works for and the user's error box. The application supplies the real one; tests
// supply their own.
class ICoderContext {
public:
    virtual ~ICoderContext() = default;
    // The stored password digest of the key ("Password"/"hs" or "hs2", deciphered, under the
    // plain or the session-suffixed name as the options say); empty when missing.
    virtual std::string SavedPasswordDigest(CoderKeyKind kind) = 0;
    // False only in the background instance when no user instance holds the session marker.
    virtual bool IsUserInstanceAlive() = 0;
    // True when the session identity differs from the one remembered; the new one is then
    // remembered, so the next call gives false again.
    virtual bool TakeSessionIdentityChange() = 0;
    // "Password"/"save_pwd_or_key": 1 (also when missing) keeps passwords beyond the logon.
    virtual int32_t SavePasswordSetting() = 0;
    // Background instance: clears the key-update signal after a successful load.
    virtual void ResetKeyUpdate() = 0;
    // "Conv"/"delete_enc_file_on_decoding": 1 (also when missing) deletes a decrypted container.
    virtual int32_t DeleteContainerAfterDecoding() = 0;
    // Shows an error box without waiting for the user.
    virtual void ShowErrorBox(const std::string& text) = 0;
};

// Wraps a container into a self-extractor (built elsewhere). 0, or a negative result.
class ISelfExtractorWriter {
public:
    virtual ~ISelfExtractorWriter() = default;
    virtual int WriteSelfExtractor(const std::string& container, bool keepTimes) = 0;
};
