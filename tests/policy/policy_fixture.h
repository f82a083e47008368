#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/handles/unique_handle.h"
#include "settings/policy/policy_channel.h"

// The path of the running test program, a real PE file of the suite's build.
std::string OwnProgram();
// A little-endian u32 at `at` of a file's bytes.
uint32_t Le32At(const std::string& bytes, size_t at);

// A name suffix no other test process uses, so each test has a channel of its own.
std::string UniqueSuffix();

// A channel whose objects this process creates as the filter side would, installed as the
// process's channel for the length of the object.
class PrivateChannel {
public:
    // `block`: the record block the filter side put into the area (empty: L = 0).
    explicit PrivateChannel(const std::vector<uint8_t>& block = {});
    ~PrivateChannel();
    PrivateChannel(const PrivateChannel&) = delete;
    PrivateChannel& operator=(const PrivateChannel&) = delete;

    PolicyChannel& channel() { return *channel_; }
    // The record block behind L.
    std::vector<uint8_t> Block() const;
    void SetBlock(const std::vector<uint8_t>& block);
    // Waits until every folder merge handed to the channel has ended.
    void Drain();
    HANDLE Event() const { return event_.get(); }
    HANDLE Mutex() const { return mutex_.get(); }

private:
    UniqueHandle event_, mutex_, mapping_;
    uint8_t* view_ = nullptr;
    std::unique_ptr<PolicyChannel> channel_;
    PolicyChannel* previous_ = nullptr;
};

// Runs as the named account: every user-name read of the process gives it.
class AsUser {
public:
    explicit AsUser(const char* name);
    ~AsUser();
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;
};

// The filter side's stand-in program, driven through its standard input and output.
class FilterStandin {
public:
    // Starts it with these arguments and waits for "ready"; false when it did not come.
    bool Start(const std::string& arguments);
    ~FilterStandin();
    // Sends one command line and returns the reply line (empty when none came).
    std::string Command(const std::string& line);
    // The record block behind L as the filter side finds it (the "dump" command).
    std::vector<uint8_t> Dump();

private:
    std::string ReadLine();
    UniqueHandle process_, input_, output_;
};

// The stand-in program built beside the tests.
std::string StandinProgram();
