/*
 * Builds the files and containers that drop tests feed to a handler, and reads the results back
 * for comparison. SetUp makes four folders below the test's own and hands them to a fake site,
 * which a test may replace with NewSite between cases. Containers are made and opened with the
 * same real coder that the site is built on, so these helpers share its key with the code under
 * test.
 */
#include "drop_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace drop_test {

namespace fs = std::filesystem;

void DropTest::SetUp() {
    CoderTest::SetUp();
    src = Path("src");
    enc = Path("enc");
    dec = Path("dec");
    sfx = Path("sfx");
    for (const std::string& folder : {src, enc, dec, sfx}) fs::create_directories(folder);
    NewSite();
}

void DropTest::NewSite() {
    // Assigning destroys the previous site, so no worker may still use it and raw pointers to it
    // go stale.
    site = std::make_unique<FakeDropSite>(*coder_);
    site->encryptedFolder = enc;
    site->decryptedFolder = dec;
    site->zipPath = sfx + "\\pack.qpz";
    site->settings.keepTimes = 0;
    site->settings.compress = 0;
    site->settings.openDecodeFolder = 0;
    site->settings.openEncodeFolder = 0;
    site->settings.openSelfExtractorFolder = 0;
    site->settings.selfExtractorFolder = sfx;
}

std::string DropTest::Put(const std::string& relative, const std::string& bytes) {
    const fs::path path = fs::path(dir_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

std::string DropTest::PutContainer(const std::string& relative, const std::string& bytes, int shareable) {
    // The container stores the name of the file it was made from: its own without ".wlk".
    const fs::path container = fs::path(dir_) / relative;
    fs::create_directories(container.parent_path());
    // With "src\\c.txt.wlk" the stem is "c.txt", so the plain file is made as "make\\c.txt",
    // outside the source tree.
    const std::string plain = Put("make\\" + container.stem().string(), bytes);
    EXPECT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    EXPECT_GE(coder_->EncryptOneFile(plain, shareable, 0, 1, 0, container.string()), 0) << relative;
    fs::remove_all(Path("make"));
    return container.string();
}

// Uses the key the coder already holds. A container of an empty file also gives an empty string,
// like a failure.
std::string DropTest::Plain(const std::string& container) {
    const std::string scratch = Path("scratch");
    // Emptying the folder first leaves this container's file as the one the loop finds.
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    if (coder_->DecryptToFolder(container, scratch, 1) < 0) return std::string();
    for (const auto& entry : fs::directory_iterator(scratch)) {
        std::ifstream in(entry.path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return std::string();
}

std::vector<std::string> DropTest::Tree(const std::string& folder) const {
    std::vector<std::string> names;
    // A missing folder counts as empty; the iterator would throw on it.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ZipEntryNames(const std::string& zipPath) {
    std::ifstream in(zipPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    const std::string signature("PK\x01\x02", 4);
    for (size_t at = bytes.find(signature); at != std::string::npos && at + 46 <= bytes.size();
         at = bytes.find(signature, at + 46)) {
        // The cast to unsigned char keeps bytes from 0x80 up from turning into huge values by sign
        // extension.
        const auto byteAt = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(bytes[at + i])); };
        // The name length is little-endian: bytes 05 01 give 5 | 256 = 261. The name follows the
        // 46-byte fixed header.
        const size_t length = byteAt(28) | (byteAt(29) << 8);
        names.push_back(bytes.substr(at + 46, length));
    }
    return names;
}

} // namespace drop_test
