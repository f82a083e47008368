#pragma once

#include <windows.h>

#include <string>

#include "sfxstub/decoder/stub_decoder.h"
#include "sfxstub/extract/stub_prompts.h"

class CBaseHeader;
class CTImage;

// Decrypting the self-extractor's container into the chosen folder, then unpacking the ZIP
// archive it holds. Every failure is told to the user before the call returns.
class CFolderDecoder : public CDecoder {
public:
    static constexpr int kNoFolder = -1;
    static constexpr int kNotZip = -27;
    static constexpr int kArchiveMissing = -28;
    static constexpr int kArchiveUnreadable = -29;

    // The window that owns the messages and questions (the password dialog).
    void SetOwner(HWND owner) { owner_ = owner; }
    // Where messages go; the default shows message boxes. Not owned.
    void SetPrompts(IStubPrompts* prompts) { prompts_ = prompts; }

    // Decrypts the opened container (closed on every path) into `folder` under the header's
    // stored name, then unpacks the output when it is a ZIP archive. `copyPath` is the
    // container's file, for the messages. 0, or -1 after a message (or after a refused
    // question, without one).
    int DecryptToFolder(const CBaseHeader& header, CTImage& container, const std::string& folder,
                        const std::string& copyPath);

    // Unpacks the ZIP archive `path` into its own folder, asking once before replacing files
    // and letting the user go on after an entry that fails; deletes the archive afterwards.
    // 0, kNoFolder, kNotZip (the file stays), kArchiveMissing, kArchiveUnreadable.
    int ExtractArchive(const std::string& path);

protected:
    int Say(const std::string& text, const char* caption, UINT type, bool owned = true);

private:
    HWND owner_ = nullptr;
    MessageBoxPrompts boxes_;
    IStubPrompts* prompts_ = &boxes_;
};
