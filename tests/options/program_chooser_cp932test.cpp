// The paths the program chooser of the Secured Folders page takes from the system's answer, in
// the Japanese code page: a folder whose name ends in a character with trail byte 0x5C still gets
// its separator before each name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/options/file_choosers.h"

namespace {

using Paths = std::vector<std::string>;

// The system's answer: the texts, each ended by a NUL, then one more NUL.
std::string Answer(const Paths& texts) {
    std::string answer;
    for (const std::string& text : texts) answer += text + '\0';
    return answer + '\0';
}

TEST(ProgramChooserCp932, SelectedPathsJoinFolderAndNamesAtARealSeparator) {
    struct Case {
        Paths answer;
        Paths expected;
    };
    const Case cases[] = {
        {{"C:\\予定表", "prog.exe", "tool.bin"}, {"C:\\予定表\\prog.exe", "C:\\予定表\\tool.bin"}},
        {{"D:\\ソ", "a.exe", "b.exe"}, {"D:\\ソ\\a.exe", "D:\\ソ\\b.exe"}},
        {{"C:\\能", "能.exe", "x.exe"}, {"C:\\能\\能.exe", "C:\\能\\x.exe"}},
        {{"C:\\", "a.exe", "b.exe"}, {"C:\\a.exe", "C:\\b.exe"}},
        {{"C:\\予定表\\one.exe"}, {"C:\\予定表\\one.exe"}}, // one file: its full path
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectedFilePaths(Answer(c.answer).c_str()), c.expected) << c.answer.front();
    }
}

} // namespace
