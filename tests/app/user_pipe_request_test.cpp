// What the requests of the user instance's own pipe ask for.
#include <gtest/gtest.h>

#include <string>

#include "app/pipe/user_pipe_request.h"

namespace {

struct Case {
    std::string request;
    UserPipeAction action;
    std::string path;
};

TEST(UserPipeRequest, ActionAndPathOfEachRequest) {
    const Case cases[] = {
        {"DISP/PUT/FILE_PATH/C:\\x\\a.wlk", UserPipeAction::OpenFile, "C:\\x\\a.wlk"},
        // The command line as it came: quotes and blanks stay.
        {"DISP/PUT/FILE_PATH/\"C:\\x y\\a.wlk\" ", UserPipeAction::OpenFile, "\"C:\\x y\\a.wlk\" "},
        {"DISP/PUT/FILE_PATH/", UserPipeAction::OpenFile, ""},
        // The path is the text after the last "/".
        {"DISP/PUT/FILE_PATH/C:/x/a.wlk", UserPipeAction::OpenFile, "a.wlk"},
        {"DISP/PUT/FILE_PATH/C:\\x\\", UserPipeAction::OpenFile, "C:\\x\\"},
        {"APP/PUT/RESTORE", UserPipeAction::Restore, ""},
        // Both comparisons are exact.
        {"app/put/restore", UserPipeAction::None, ""},
        {"APP/PUT/RESTORE ", UserPipeAction::None, ""},
        {"APP/PUT/RESTOR", UserPipeAction::None, ""},
        {"disp/put/file_path/C:\\a.wlk", UserPipeAction::None, ""},
        {"DISP/PUT/FILE_PATH", UserPipeAction::None, ""},
        {"", UserPipeAction::None, ""},
    };
    for (const Case& c : cases) {
        const UserPipeRequest parsed = ParseUserPipeRequest(c.request);
        EXPECT_EQ(parsed.action, c.action) << c.request;
        EXPECT_EQ(parsed.path, c.path) << c.request;
    }
}

TEST(UserPipeRequest, LongestRequestKeepsEveryByteOfThePath) {
    const std::string path(4096 - 19, 'p');
    const UserPipeRequest parsed = ParseUserPipeRequest("DISP/PUT/FILE_PATH/" + path);
    EXPECT_EQ(parsed.action, UserPipeAction::OpenFile);
    EXPECT_EQ(parsed.path, path);
}

} // namespace
