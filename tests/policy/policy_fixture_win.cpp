#include "policy_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/objects/object_names.h"
#include "settings/folder/account.h"

// The returned character count becomes the string's length, so a failed call, which returns 0,
// gives an empty string.
std::string OwnProgram() {
    char path[MAX_PATH] = {};
    return std::string(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
}

// The caller makes sure that at + 3 is inside the string. Each byte goes through uint8_t first,
// because a signed char of 0x92 would widen to 0xFFFFFF92 and overwrite the higher bytes.
uint32_t Le32At(const std::string& b, size_t at) {
    return uint32_t{static_cast<uint8_t>(b[at])} | (uint32_t{static_cast<uint8_t>(b[at + 1])} << 8) |
           (uint32_t{static_cast<uint8_t>(b[at + 2])} << 16) | (uint32_t{static_cast<uint8_t>(b[at + 3])} << 24);
}

// The process id separates test programs that run at the same time, the counter separates calls
// within one. The first call in process 4120 gives "_T4120_1".
std::string UniqueSuffix() {
    static std::atomic<int> counter{0};
    char text[64];
    std::snprintf(text, sizeof text, "_T%lu_%d", GetCurrentProcessId(), ++counter);
    return text;
}

PrivateChannel::PrivateChannel(const std::vector<uint8_t>& block) {
    const PolicyChannelNames names = SuffixedPolicyChannelNames(UniqueSuffix());
    // Manual reset, initially signalled: a wait in a test does not use up the signal, and an idle
    // channel looks finished.
    event_.reset(CreateEventA(nullptr, TRUE, TRUE, names.event.c_str()));
    mutex_.reset(CreateMutexA(nullptr, FALSE, names.mutex.c_str()));
    mapping_.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kPolicyViewSize,
                                      names.mapping.c_str()));
    if (mapping_) view_ = static_cast<uint8_t*>(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    SetBlock(block);
    channel_ = std::make_unique<PolicyChannel>(names);
    channel_->TryOpen();
    previous_ = SetPolicyChannel(channel_.get());
}

PrivateChannel::~PrivateChannel() {
    SetPolicyChannel(previous_);
    channel_.reset(); // waits for merges still under way
    if (view_ != nullptr) UnmapViewOfFile(view_);
}

// The mutex is not taken, so the result is steady only while no writer is at work. Length bytes 02
// 01 mean 258 bytes of block.
std::vector<uint8_t> PrivateChannel::Block() const {
    if (view_ == nullptr) return {};
    const uint16_t l = static_cast<uint16_t>(view_[0] | (view_[1] << 8));
    return std::vector<uint8_t>(view_ + 2, view_ + 2 + l);
}

// Blocks over 65535 bytes are ignored, since the length field cannot express them. An empty block
// just sets the length to 0. For 300 bytes the two length bytes are 0x2C and 0x01.
void PrivateChannel::SetBlock(const std::vector<uint8_t>& block) {
    if (view_ == nullptr || block.size() > 0xFFFF) return;
    if (!block.empty()) std::memcpy(view_ + 2, block.data(), block.size());
    view_[0] = static_cast<uint8_t>(block.size());
    view_[1] = static_cast<uint8_t>(block.size() >> 8);
}

// Close with no time limit is what waits for the merges. It also leaves the channel closed, hence
// the TryOpen after it.
void PrivateChannel::Drain() {
    channel_->Close(INFINITE);
    channel_->TryOpen();
}

namespace {
std::string g_asUser;
std::string AsUserName() { return g_asUser; }
} // namespace

// The run mode is decided again after the switch, so that it rests on the new name. Objects of
// this class must not be nested: the destructor clears the source and does not return to an outer
// name.
AsUser::AsUser(const char* name) {
    g_asUser = name;
    SetUserNameSource(&AsUserName);
    DecideRunMode();
}

AsUser::~AsUser() {
    SetUserNameSource(nullptr);
    DecideRunMode();
}

// Goes up one directory from the test program: out\tests\a.exe leads to
// out\standins\filter_standin.exe.
std::string StandinProgram() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path, length);
    program = program.substr(0, program.find_last_of('\\'));
    return program.substr(0, program.find_last_of('\\') + 1) + "standins\\filter_standin.exe";
}

bool FilterStandin::Start(const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr, ourIn = nullptr, ourOut = nullptr;
    if (!CreatePipe(&childIn, &ourIn, &inherit, 0)) return false;
    if (!CreatePipe(&ourOut, &childOut, &inherit, 0)) {
        CloseHandle(childIn);
        CloseHandle(ourIn);
        return false;
    }
    // The child must not inherit our ends. With its own copy of the write end it would not see its
    // input close when we close ours.
    SetHandleInformation(ourIn, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(ourOut, HANDLE_FLAG_INHERIT, 0);
    input_.reset(ourIn);
    output_.reset(ourOut);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string commandLine = "\"" + StandinProgram() + "\" " + arguments;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    // Our copies of the child's ends have to go, or ReadLine would block forever after the child
    // has ended.
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!started) return false;
    CloseHandle(process.hThread);
    process_.reset(process.hProcess);
    return ReadLine() == "ready";
}

// Quit is asked for first, then the closed input serves as a second sign to stop. A child still
// running after 10 seconds is ended by force.
FilterStandin::~FilterStandin() {
    if (!process_) return;
    Command("quit");
    input_.reset();
    if (WaitForSingleObject(process_.get(), 10000) != WAIT_OBJECT_0) TerminateProcess(process_.get(), 1);
}

std::string FilterStandin::ReadLine() {
    std::string line;
    char c = 0;
    DWORD read = 0;
    while (ReadFile(output_.get(), &c, 1, &read, nullptr) && read == 1) {
        if (c == '\n') break;
        if (c != '\r') line += c;
    }
    return line;
}

// One line out, one line back. Reading each reply before the next command keeps the two sides in
// step.
std::string FilterStandin::Command(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    if (!WriteFile(input_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return std::string();
    return ReadLine();
}

// The reply is "area", the length and the block in hex: "area 3 010203" gives the bytes 1, 2, 3.
// An empty block may come without the second space, and substr then takes the rest of the line as
// the length.
std::vector<uint8_t> FilterStandin::Dump() {
    const std::string reply = Command("dump");
    EXPECT_EQ(reply.rfind("area ", 0), 0u) << reply;
    std::vector<uint8_t> block;
    const size_t space = reply.find(' ', 5);
    if (reply.rfind("area ", 0) != 0) return block;
    const unsigned length = static_cast<unsigned>(std::stoul(reply.substr(5, space - 5)));
    if (space != std::string::npos) {
        for (size_t i = space + 1; i + 1 < reply.size(); i += 2)
            block.push_back(static_cast<uint8_t>(std::stoul(reply.substr(i, 2), nullptr, 16)));
    }
    EXPECT_EQ(block.size(), length);
    return block;
}
