#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>

// Where reg.db lives. The opens of the access layer ask the process's folder source; the
// program's default is the account rule (AccountRegDbFolder on Windows), the shell extension
// installs a ShellRegDbFolder that its menu handler sets.

// Longest reg.db path (folder, separator and file name) the program's default source accepts.
inline constexpr size_t kRegDbPathLimit = 263;

class RegDbFolderSource {
public:
    virtual ~RegDbFolderSource() = default;
    // The data folder; empty when it is not known.
    virtual std::string Folder() = 0;
    // Longest path, in bytes of its ANSI form, that an open accepts under this folder.
    virtual size_t PathLimit() const { return kRegDbPathLimit; }
};

// A folder set from outside, such as the per-user folder the shell extension learns on every
// menu initialisation. Any thread may set or read it; there is no path length limit.
class ShellRegDbFolder : public RegDbFolderSource {
public:
    ShellRegDbFolder() = default;
    explicit ShellRegDbFolder(std::string folder) : folder_(std::move(folder)) {}
    void Set(const std::string& folder);
    std::string Folder() override;
    size_t PathLimit() const override;

private:
    std::mutex lock_; // guards folder_
    std::string folder_;
};

// Installs the source of every later open (not owned); nullptr restores the program's default.
// Returns the source installed before (nullptr for the default).
RegDbFolderSource* SetRegDbFolderSource(RegDbFolderSource* source);

// The data folder of the current source (possibly empty).
void RegDbFolder(std::string& folder);
// The path of a file in the data folder; false when the folder is empty or the path is longer
// than the source accepts.
bool RegDbFilePath(const char* fileName, std::string& path);
