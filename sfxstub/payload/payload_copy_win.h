#pragma once

#include <string>

class IProgressSink;

// Copies the container that a self-extractor carries out of its program file.
class CFunctions {
public:
    CFunctions() = default;
    CFunctions(const CFunctions&) = delete;
    CFunctions& operator=(const CFunctions&) = delete;
    virtual ~CFunctions() = default;

    // The program's own file; a test names another.
    void SetProgramPath(const std::string& path) { programPath_ = path; }
    const std::string& GetProgramPath() const { return programPath_; }

    // Copies the container into a new hidden file in the program's folder, named after the
    // container (another new name when that one is taken; never replacing a file), stepping
    // `bar` up to 20 times. 1 when the program file could be opened, else 0. Whatever fails
    // after that leaves no copy or a short one, which then does not open as a container; the
    // copy path names the copy made, or is empty.
    int ExtractPayload(IProgressSink* bar);
    const std::string& GetCopyPath() const { return copyPath_; }
    // Deletes the copy of the last attempt, if any.
    void DeleteCopy();

private:
    std::string programPath_; // empty: the module's own file
    std::string copyPath_;
};

// The offset of the trailer in a program file: 0 when the file does not open or holds fewer
// than 512 bytes, or its head does not place the stamp inside them.
unsigned GetPayloadOffset(const char* programPath);
