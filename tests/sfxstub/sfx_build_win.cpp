// Makes a self-extractor for the end-to-end runs through the program's own writer: every file of
// a folder tree goes into the build's ZIP file under its sub-folder, the archive is encrypted
// under the password and wrapped behind the stub this program carries, as sevrik carries it.
// Files the writer refuses (empty ones) are named on standard output, one a line.
//
//   sfx_build <output.exe> <password> <folder>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/coder/coder_context.h"
#include "app/coder/file_coder.h"
#include "app/coder/zip/handle_zip_writer.h"
#include "crypto/keys/password_hash.h"

namespace {

class PasswordContext : public ICoderContext {
public:
    explicit PasswordContext(const std::string& password) {
        char hash[kPasswordHashTextLength + 1];
        HashPassword(password.data(), password.size(), hash);
        digest_ = hash;
    }
    std::string SavedPasswordDigest(CoderKeyKind) override { return digest_; }
    bool IsUserInstanceAlive() override { return true; }
    bool TakeSessionIdentityChange() override { return false; }
    int32_t SavePasswordSetting() override { return 1; }
    void ResetKeyUpdate() override {}
    int32_t DeleteContainerAfterDecoding() override { return 1; }
    void ShowErrorBox(const std::string& text) override { std::fprintf(stderr, "sfx_build: %s\n", text.c_str()); }

private:
    std::string digest_;
};

void AddTree(CFileCoder& coder, HandleZipWriter* zip, const std::string& folder, const std::string& subFolder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            AddTree(coder, zip, path, subFolder.empty() ? name : subFolder + "\\" + name);
        } else if (!coder.AddToSelfExtractorZip(zip, path, subFolder)) {
            std::printf("%s\n", path.c_str());
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: sfx_build <output.exe> <password> <folder>\n");
        return 2;
    }
    const std::string output = argv[1], folder = argv[3];
    PasswordContext context(argv[2]);
    CFileCoder coder(context);
    // The build's ZIP file is named after the program, beside it.
    const std::string zipPath = output.substr(0, output.rfind('.')) + ".qpz";
    std::unique_ptr<HandleZipWriter> zip;
    if (!coder.OpenSelfExtractorZip(zip, zipPath)) {
        std::fprintf(stderr, "sfx_build: cannot open %s\n", zipPath.c_str());
        return 1;
    }
    AddTree(coder, zip.get(), folder, "");
    const bool closed = coder.CloseSelfExtractorZip(zip);
    const int built = closed ? coder.BuildSelfExtractorFromZip() : -1;
    coder.DiscardSelfExtractorZip();
    if (built != 0) {
        std::fprintf(stderr, "sfx_build: the build failed (%d)\n", built);
        return 1;
    }
    const std::string program = coder.GetSelfExtractorPath();
    if (program != output && !MoveFileExA(program.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        std::fprintf(stderr, "sfx_build: cannot move %s\n", program.c_str());
        return 1;
    }
    return 0;
}
