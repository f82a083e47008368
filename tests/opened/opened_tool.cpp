// Containers for the opened-copy tests, made and read with the coder and a given password digest.
//   opened_tool encrypt <file> <digest>            print the container's path
//   opened_tool decrypt <container> <digest> <folder>  print the content of the file written
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>

#include "app/coder/coder_context.h"
#include "app/coder/file_coder.h"

namespace {

// Answers the coder's questions with fixed values, so that a run depends on its command line and
// not on stored settings.
class ToolContext : public ICoderContext {
public:
    explicit ToolContext(std::string digest) : m_digest(std::move(digest)) {}
    // The digest from the command line is returned for every key kind.
    std::string SavedPasswordDigest(CoderKeyKind) override { return m_digest; }
    bool IsUserInstanceAlive() override { return true; }
    bool TakeSessionIdentityChange() override { return false; }
    int32_t SavePasswordSetting() override { return 1; }
    void ResetKeyUpdate() override {}
    int32_t DeleteContainerAfterDecoding() override { return 0; }
    // Errors go to stderr because stdout carries the result, a path or the decrypted content.
    void ShowErrorBox(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }

private:
    std::string m_digest;
};

// A file that cannot be opened reads as empty, so the caller cannot tell the two apart.
std::string ReadAll(const std::string& path) {
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

} // namespace

// Exit codes: 2 for wrong arguments, 3 when the key cannot be loaded, 1 when the command itself
// fails.
int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string command = argv[1];
    ToolContext context(argv[3]);
    CFileCoder coder(context);
    // Both commands work with this key, so it is loaded before the command is looked at.
    if (coder.LoadKeyFromPassword(CoderKeyKind::Files) != 0) return 3;
    if (command == "encrypt") {
        if (coder.EncryptOneFile(argv[2], 1, 1, 0, 1, "") != 0) return 1;
        std::printf("%s\n", coder.GetLastOutputPath().c_str());
        return 0;
    }
    if (command == "decrypt" && argc == 5) {
        if (coder.DecryptOneFile(argv[2], argv[4], 1) != 0) return 1;
        WIN32_FIND_DATAA found = {};
        // The output is found by listing the folder. Every file in it is printed, so the folder
        // must hold nothing else beforehand if only the decrypted content is wanted.
        HANDLE search = FindFirstFileA((std::string(argv[4]) + "\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return 1;
        // FindFirstFileA has already delivered an entry, hence the test at the end; the directory
        // check also skips "." and "..".
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                std::printf("%s", ReadAll(std::string(argv[4]) + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return 0;
    }
    return 2;
}
