/*
 * Builds file paths in the data folder from whichever folder source is installed, or from the
 * default while none is. The source is looked up on each call, so a new one takes effect with the
 * next path.
 */
#include "settings/folder/regdb_folder.h"

#include "settings/folder/regdb_folder_default.h"

#include <atomic>
#include <cstdint>

namespace {

std::atomic<RegDbFolderSource*> g_source{nullptr};

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

RegDbFolderSource& CurrentSource() {
    RegDbFolderSource* source = g_source.load();
    return source ? *source : DefaultRegDbFolderSource();
}

} // namespace

void ShellRegDbFolder::Set(const std::string& folder) {
    std::lock_guard<std::mutex> guard(lock_);
    folder_ = folder;
}

std::string ShellRegDbFolder::Folder() {
    std::lock_guard<std::mutex> guard(lock_);
    return folder_;
}

size_t ShellRegDbFolder::PathLimit() const {
    return SIZE_MAX;
}

RegDbFolderSource* SetRegDbFolderSource(RegDbFolderSource* source) {
    return g_source.exchange(source);
}

void RegDbFolder(std::string& folder) {
    folder = CurrentSource().Folder();
}

bool RegDbFilePath(const char* fileName, std::string& path) {
    // Taken once, so the folder and the limit come from the same source even if another is
    // installed meanwhile.
    RegDbFolderSource& source = CurrentSource();
    std::string built = source.Folder();
    if (built.empty() || !fileName) {
        return false;
    }
    built += kSeparator;
    built += fileName;
    // With the default limit of 263, a 250-character folder takes a file name of up to 12.
    if (built.size() > source.PathLimit()) {
        return false;
    }
    path = std::move(built);
    return true;
}
