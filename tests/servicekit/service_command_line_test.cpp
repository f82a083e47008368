// The service kit's command line and its install retries.
#include "servicekit/command_line/service_command_line.h"
#include "servicekit/install/install_retry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// At most one leading dash or slash is dropped before the whole word is compared, so "--install"
// names no command and gives Run, just as an empty command line does.
TEST(ServiceCommandLine, CommandSwitchesIgnoreCaseAndTakeAnOptionalDashOrSlash) {
    struct Case {
        std::vector<std::string> arguments;
        ServiceCommand command;
    };
    const std::vector<Case> cases = {
        {{}, ServiceCommand::Run},
        {{"install"}, ServiceCommand::Install},
        {{"-INSTALL"}, ServiceCommand::Install},
        {{"/Remove"}, ServiceCommand::Remove},
        {{"uninstall"}, ServiceCommand::Remove},
        {{"start"}, ServiceCommand::Start},
        {{"-stop"}, ServiceCommand::Stop},
        {{"pause"}, ServiceCommand::Pause},
        {{"continue"}, ServiceCommand::Continue},
        {{"debug"}, ServiceCommand::Console},
        {{"app"}, ServiceCommand::Console},
        {{"Application"}, ServiceCommand::Console},
        {{"/console"}, ServiceCommand::Console},
        {{"help"}, ServiceCommand::Help},
        {{"/?"}, ServiceCommand::Help},
        {{"?"}, ServiceCommand::Help},
        {{"install", "remove"}, ServiceCommand::Remove}, // the last one wins
        {{"installer"}, ServiceCommand::Run},            // whole words only
        {{"--install"}, ServiceCommand::Run},
    };
    for (const Case& c : cases) {
        const CNTServiceCommandLineInfo info = ParseServiceCommandLine(c.arguments, kAllServiceNameSwitches);
        // Compared as ints so that a failure prints numbers; the message names the first argument
        // only, so the "install", "remove" case shows up as "install".
        EXPECT_EQ(static_cast<int>(info.command), static_cast<int>(c.command))
            << (c.arguments.empty() ? std::string("(none)") : c.arguments[0]);
    }
}

// A value is all that follows the switch's colon, spaces included: "SCL:-x y" gives "-x y". The
// switch itself may be in either case, as "t:" and "sdn:" show.
TEST(ServiceCommandLine, ValuesAndFlags) {
    const CNTServiceCommandLineInfo info = ParseServiceCommandLine(
        {"install", "SILENT", "Auto", "t:2500", "SN:Relay Two", "sdn:Relay display", "SD:", "SCL:-x y", "U:.\\svc",
         "P:secret", "stray"},
        kAllServiceNameSwitches);
    EXPECT_EQ(static_cast<int>(info.command), static_cast<int>(ServiceCommand::Install));
    EXPECT_TRUE(info.silent);
    EXPECT_TRUE(info.autoStart);
    EXPECT_TRUE(info.hasTimeout);
    EXPECT_EQ(info.timeoutMs, 2500u);
    EXPECT_EQ(info.serviceName, "Relay Two");
    EXPECT_EQ(info.displayName, "Relay display");
    EXPECT_EQ(info.description, "");
    EXPECT_EQ(info.serviceCommandLine, "-x y");
    EXPECT_EQ(info.account, ".\\svc");
    EXPECT_EQ(info.password, "secret");
    // Only "stray" is left over, which also shows that "SD:" is taken as a switch though its value
    // is empty.
    EXPECT_EQ(info.ignored, std::vector<std::string>{"stray"});

    // A time that is no number is no time.
    const CNTServiceCommandLineInfo bad = ParseServiceCommandLine({"T:soon", "T:"}, kAllServiceNameSwitches);
    EXPECT_FALSE(bad.hasTimeout);
    EXPECT_EQ(bad.ignored.size(), 2u);
}

// A known switch that the program does not allow is dropped quietly: its field stays empty, and it
// is not listed in `ignored`, which is for arguments the parser cannot use.
TEST(ServiceCommandLine, NameSwitchesAProgramDoesNotAllowAreParsedAndIgnored) {
    const CNTServiceCommandLineInfo info =
        ParseServiceCommandLine({"SN:Mine", "SDN:Shown", "SD:Text", "SCL:args"}, kServiceNameSwitch);
    EXPECT_EQ(info.serviceName, "Mine");
    EXPECT_EQ(info.displayName, "");
    EXPECT_EQ(info.description, "");
    EXPECT_EQ(info.serviceCommandLine, "");
    EXPECT_TRUE(info.ignored.empty());
}

// An outcome of 0 ends the attempts; otherwise they go on until the extra ones are used up, and
// the last error is returned. So 5, 5, 0 takes three attempts and gives 0, while the six failures
// give 1073, not the first error 5.
TEST(InstallRetry, TriesSixTimesInAllTwoSecondsApart) {
    struct Case {
        std::vector<uint32_t> outcomes; // one per attempt, in order
        int extraAttempts;
        int expectedAttempts;
        uint32_t expectedError;
    };
    const std::vector<Case> cases = {
        {{0}, kInstallExtraAttempts, 1, 0},
        {{5, 5, 0}, kInstallExtraAttempts, 3, 0},
        {{5, 1072, 1072, 1072, 1072, 1073}, kInstallExtraAttempts, 6, 1073},
        {{5}, 0, 1, 5}, // silent or console: no retries
    };
    for (const Case& c : cases) {
        int attempts = 0;
        std::vector<uint32_t> pauses;
        InstallRetry retry;
        // The counter also picks the outcome, so each case must list at least as many outcomes as
        // attempts are made; the index is not checked.
        retry.attempt = [&] { return c.outcomes[static_cast<size_t>(attempts++)]; };
        // Records the pause instead of sleeping, so the test takes no real time.
        retry.pause = [&](uint32_t ms) { pauses.push_back(ms); };
        retry.extraAttempts = c.extraAttempts;
        EXPECT_EQ(RunWithRetries(retry), c.expectedError);
        EXPECT_EQ(attempts, c.expectedAttempts);
        // Pauses lie between attempts only: six attempts give five of 2000 ms, a single attempt
        // gives none.
        EXPECT_EQ(pauses, std::vector<uint32_t>(static_cast<size_t>(c.expectedAttempts - 1), 2000u));
    }
}

} // namespace
