// Decrypting into a folder whose name ends in a double-byte character with trail byte 0x5C (表,
// ソ, 能 in code page 932, in which this program runs): the file lands inside the folder, never
// beside it under a longer name.
#include <gtest/gtest.h>

#include "coder_fixture.h"

namespace coder_test {
namespace {

class CoderFoldersCp932 : public CoderTest {};

TEST_F(CoderFoldersCp932, TheFileLandsInsideAFolderEndingInTrailByte0x5C) {
    ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    context_.deleteAfterDecoding = 0;
    for (const std::string name : {"予定表", "ソ", "能"}) {
        const std::string folder = Path(name);
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << name;
        // Plain, and through the intermediate ZIP file that is unpacked in the folder.
        for (int compress : {0, 1}) {
            const std::string source = Write("memo.txt", "plan");
            ASSERT_EQ(coder_->EncryptOneFile(source, 1, 1, 0, compress, ""), 0);
            DeleteFileA(source.c_str());
            const std::string container = coder_->GetLastOutputPath();
            EXPECT_EQ(coder_->DecryptToFolder(container, folder, 1), 1) << name << " " << compress;
            EXPECT_EQ(ReadFileBytes(folder + "\\memo.txt"), "plan") << name << " " << compress;
            EXPECT_FALSE(Exists(Path(name + "memo.txt"))) << "written beside " << name;
            DeleteFileA((folder + "\\memo.txt").c_str());
            DeleteFileA(container.c_str());
        }
    }
}

} // namespace
} // namespace coder_test
