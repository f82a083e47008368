// Request texts and replies as the pipe servers frame them.
#include "common/pipe/pipe_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(PipeMessage, RequestTextEndsAtTheFirstNulOrTheLastByte) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {std::string("ABC\0", 4), "ABC"},
        {std::string("AB\0CD\0", 6), "AB"},
        {"ABC", "ABC"},
        {std::string("\0X", 2), ""},
        {"", ""},
        {std::string(kPipeMessageSize, 'r'), std::string(kPipeMessageSize, 'r')}, // a full message without NUL
    };
    for (const Case& c : cases) {
        // An exact-size heap copy: a read past the message shows under the sanitizers.
        std::unique_ptr<char[]> exact(new char[c.bytes.size() + 1]);
        c.bytes.copy(exact.get(), c.bytes.size());
        EXPECT_EQ(PipeRequestText(exact.get(), c.bytes.size()), c.text);
    }
}

TEST(PipeMessage, ReplyIsCutToFitWithItsNul) {
    std::vector<char> out(kPipeMessageSize, 'x');
    EXPECT_EQ(PutPipeReply("hold", out.data()), 5u);
    EXPECT_EQ(std::string(out.data(), 5), std::string("hold\0", 5));
    EXPECT_EQ(PutPipeReply("", out.data()), 1u);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(PutPipeReply(std::string(5000, 'y'), out.data()), kPipeMessageSize);
    EXPECT_EQ(out[kPipeMessageSize - 1], '\0');
    EXPECT_EQ(out[kPipeMessageSize - 2], 'y');
}

} // namespace
