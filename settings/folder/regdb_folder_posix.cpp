#include "settings/folder/regdb_folder_default.h"

namespace {

// Outside Windows there is no data folder until a source is installed.
class NoRegDbFolder : public RegDbFolderSource {
public:
    std::string Folder() override { return std::string(); }
};

} // namespace

RegDbFolderSource& DefaultRegDbFolderSource() {
    static NoRegDbFolder none;
    return none;
}
