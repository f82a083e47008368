// Makes a self-extractor for the end-to-end runs the way the program lays one out: a folder tree
// packed into a ZIP archive (names in the ANSI code page, "\" between folders, each file's last
// write time), encrypted as a shareable container under a password, behind this build's stub.
//
//   sfx_make <decrypt.exe> <output.exe> <password> <folder>
#include <windows.h>

#include <zip.h>

#include <cstdio>
#include <string>
#include <vector>

#include "crypto/codec/image_codec.h"
#include "crypto/keys/password_hash.h"
#include "tests/codec/codec_fixture.h"
#include "tests/crypto/bitmap_fixture.h"
#include "tests/sfxstub/sfx_layout.h"

namespace {

// Walks the tree depth first. `prefix` is the path inside the archive: empty at the top, ending in
// "\" below it, so file a.txt in folder sub becomes "sub\a.txt". Once `ok` is false the loop still
// runs through the names, but the && chains add no more entries.
bool AddTree(zipFile zip, const std::string& folder, const std::string& prefix) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        const std::string name = found.cFileName;
        // `continue` in a do-while goes to the FindNextFileA test, so the search still advances.
        // Without this skip the recursion would enter the same folder again and again.
        if (name == "." || name == "..") continue;
        const std::string entry = prefix + name;
        zip_fileinfo info = {};
        FILETIME local;
        WORD date = 0, time = 0;
        FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
        FileTimeToDosDateTime(&local, &date, &time);
        // Date in the high 16 bits, time in the low 16, as ZIP entries keep them.
        info.dosDate = (static_cast<uLong>(date) << 16) | time;
        info.external_fa = found.dwFileAttributes & 0xFF;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A folder gets an entry of its own without data, so empty folders are kept too. It is
            // closed before the recursion because minizip has one entry open at a time.
            ok = ok && zipOpenNewFileInZip(zip, (entry + "\\").c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) == ZIP_OK &&
                 zipCloseFileInZip(zip) == ZIP_OK && AddTree(zip, folder + "\\" + name, entry + "\\");
            continue;
        }
        const std::vector<uint8_t> bytes = ReadFileBytes(folder + "\\" + name);
        // An empty file skips the write call but is still opened and closed, which leaves an entry
        // of size 0.
        ok = ok && zipOpenNewFileInZip(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) == ZIP_OK &&
             (bytes.empty() || zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK) &&
             zipCloseFileInZip(zip) == ZIP_OK;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: sfx_make <decrypt.exe> <output.exe> <password> <folder>\n");
        return 2;
    }
    const std::string stub = argv[1], output = argv[2], password = argv[3], folder = argv[4];
    const std::string work = output + ".work";
    CreateDirectoryA(work.c_str(), nullptr);
    const std::string zipPath = work + "\\Holiday.qpz", container = work + "\\Holiday.qpz.xnk";
    zipFile zip = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    // zipClose writes the central directory, so it has to succeed before the archive is read for
    // encryption.
    if (zip == nullptr || !AddTree(zip, folder, "") || zipClose(zip, nullptr) != ZIP_OK) {
        std::fprintf(stderr, "sfx_make: the archive failed\n");
        return 1;
    }
    char hash[65];
    HashPassword(password.data(), password.size(), hash);
    CImageCodec codec;
    // The two calls report success differently: the key setter with 0, the encryption with 1.
    if (codec.SetKeyFromPassword(hash) != 0 ||
        codec_test::EncryptToContainer(codec, zipPath, container, /*shareable=*/true) != 1) {
        std::fprintf(stderr, "sfx_make: the container failed\n");
        return 1;
    }
    // The whole program is in memory from here on, so the work files can go before the output is
    // written. RemoveDirectoryA takes just an empty folder, hence the two deletions in front of
    // it.
    const sfx_test::Bytes program = sfx_test::Assemble(ReadFileBytes(stub), "Holiday.qpz.xnk", ReadFileBytes(container));
    DeleteFileA(zipPath.c_str());
    DeleteFileA(container.c_str());
    RemoveDirectoryA(work.c_str());
    if (!WriteFileBytes(output, program)) {
        std::fprintf(stderr, "sfx_make: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}
