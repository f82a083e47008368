#pragma once

#include <string>

#include "common/watch/directory_change_handler.h"

class CWatchedFolders;

// The watch's handler: a file that appears below a watched folder goes to the watched folders;
// every other change is ignored.
class TDirChangeHandler2 : public CDirectoryChangeHandler {
public:
    explicit TDirChangeHandler2(CWatchedFolders& owner) : m_owner(owner) {}
    ~TDirChangeHandler2() override = default;

    void OnFileAdded(const std::string& path) override;

private:
    CWatchedFolders& m_owner;
};
