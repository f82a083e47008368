#pragma once

// Self-extractors made in the test from the real stub (decrypt.exe of this build) and run
// in-process through the stub's own extraction, with scripted answers to its message boxes.

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "sfxstub/extract/stub_prompts.h"
#include "tests/codec/codec_fixture.h"
#include "tests/common/zip_fixture.h"
#include "tests/sfxstub/sfx_layout.h"

namespace sfx_test {

// Every box the stub showed, answered from a script (IDYES for questions once it runs out).
class ScriptedPrompts : public IStubPrompts {
public:
    struct Shown {
        std::string text, caption;
        UINT type;
        bool owned;
    };
    std::vector<Shown> shown;
    std::deque<int> answers;

    int Show(HWND owner, const std::string& text, const char* caption, UINT type) override;
    std::string Texts() const; // all texts, one a line, for failure output
};

std::string Hash(const std::string& password);

// The bytes of this build's decrypt.exe.
const Bytes& StubBytes();

// A ZIP archive encrypted as the program encrypts a self-extractor's payload: a shareable
// container of `zip` stored as `storedName`, under `password`.
Bytes PayloadContainer(const Bytes& zip, const std::string& password, const std::string& storedName = "Holiday.qpz",
                       bool shareable = true, bool compressed = false);

// A test's folders: the program's (prog) and the chosen one (out, named `outName` in the
// process's code page), both absolute.
class SfxFolders {
public:
    explicit SfxFolders(const std::string& outName = "out");
    std::string prog, out, root;
    // Names of the files and folders in a folder, sorted ("sub\" for folders).
    static std::vector<std::string> List(const std::string& folder);

private:
    codec_test::TestFolder dir_;
};

struct RunResult {
    int extract = -1; // CKeyImageDlg::Extract
    ScriptedPrompts prompts;
};

// Writes `program` as prog\Holiday.exe and runs one "Extract" with `password` into `out`.
RunResult RunStub(const SfxFolders& folders, const Bytes& program, const std::string& password,
                  std::deque<int> answers = {});

} // namespace sfx_test
