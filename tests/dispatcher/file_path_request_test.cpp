// The Dispatcher's request: its command line as it stands, behind the prefix, when it fits.
#include <gtest/gtest.h>

#include <string>

#include "dispatcher/request/file_path_request.h"

TEST(FilePathRequest, CommandLineAsItStandsWhenItFitsOneMessage) {
    std::string request;
    ASSERT_TRUE(BuildFilePathRequest("\"C:\\x y\\a.wlk\" ", request));
    EXPECT_EQ(request, "DISP/PUT/FILE_PATH/\"C:\\x y\\a.wlk\" ");

    // The longest command line fills the message with the NUL.
    const std::string longest(kMaxForwardedCommandLine, 'p');
    ASSERT_TRUE(BuildFilePathRequest(longest, request));
    EXPECT_EQ(request.size() + 1, 4096u);

    request = "left over";
    EXPECT_FALSE(BuildFilePathRequest(longest + "p", request));
    EXPECT_TRUE(request.empty());
}
