/*
 * Builds payload containers and runs the stub's dialog class on a finished self-extractor without
 * starting a process. RunStub writes the program into the prog folder, points the global
 * `g_prompts` at a scripted box handler, sets path, folder and password, and calls Extract once.
 * The handler records each box and feeds back the prepared answers, so a test can check both the
 * messages and the files left in the folders.
 */
#include "tests/sfxstub/sfx_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "crypto/keys/password_hash.h"
#include "sfxstub/program/stub_globals_win.h"

namespace sfx_test {

// A box with just an OK button is recorded but takes no answer from the script, so `answers` lines
// up with the questions alone. The low four bits of `type` hold the button set.
int ScriptedPrompts::Show(HWND owner, const std::string& text, const char* caption, UINT type) {
    shown.push_back({text, caption, type, owner != nullptr});
    if ((type & 0x0F) == MB_OK) return IDOK;
    if (answers.empty()) return IDYES;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

std::string ScriptedPrompts::Texts() const {
    std::string all;
    for (const Shown& s : shown) all += "[" + s.caption + "] " + s.text + "\n";
    return all;
}

std::string Hash(const std::string& password) {
    char hash[65];
    HashPassword(password.data(), password.size(), hash);
    return hash;
}

const Bytes& StubBytes() {
    static const Bytes bytes = ReadFileBytes(SFX_STUB_PATH);
    return bytes;
}

Bytes PayloadContainer(const Bytes& zip, const std::string& password, const std::string& storedName, bool shareable,
                       bool compressed) {
    // The process id in the folder name keeps test programs that run at the same time out of each
    // other's files.
    codec_test::TestFolder dir("payload" + std::to_string(GetCurrentProcessId()));
    auto codec = codec_test::MakeCodec(nullptr, Hash(password).c_str());
    const std::string source = dir.Path("payload.src"), container = dir.Path("payload.xnk");
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(WriteFileBytes(source, zip));
    EXPECT_EQ(codec_test::EncryptToContainer(*codec, source, container, shareable, compressed, 0x12345678, storedName), 1);
    return ReadFileBytes(container);
}

SfxFolders::SfxFolders(const std::string& outName) {
    root = std::filesystem::absolute(dir_.Dir()).string();
    prog = root + "\\prog";
    out = root + "\\" + outName;
    // Creates the root as well when it is missing. CreateDirectoryA makes a single level, so `out`
    // has to come second.
    std::filesystem::create_directories(prog);
    CreateDirectoryA(out.c_str(), nullptr); // the name is in the ANSI code page
}

// Lists the whole tree with paths relative to `folder`. The iterator's order is unspecified, so
// the names are sorted, bytewise: "Holiday.exe" comes before "a.txt".
std::vector<std::string> SfxFolders::List(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        std::string name = std::filesystem::relative(e.path(), folder).string();
        if (e.is_directory()) name += "\\";
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

RunResult RunStub(const SfxFolders& folders, const Bytes& program, const std::string& password,
                  std::deque<int> answers) {
    const std::string path = folders.prog + "\\Holiday.exe";
    EXPECT_TRUE(WriteFileBytes(path, program));
    RunResult r;
    r.prompts.answers = std::move(answers);
    HWND none = nullptr;
    stub::CKeyImageDlg dialog(none);
    // The global points into the local result, so it is set just for this run and cleared before
    // the function returns.
    g_prompts = &r.prompts;
    dialog.SetProgramPath(path);
    dialog.SetOutputFolder(folders.out);
    dialog.SetPassword(password);
    r.extract = dialog.Extract();
    g_prompts = nullptr;
    return r;
}

} // namespace sfx_test
