#include "dialogs/sfx_name/last_name.h"

#include "settings/regdb/regdb.h"
#include "settings/text/text_convert.h"

bool LoadLastSelfExtractorName(std::string& name) {
    RegDb db;
    if (OpenRegDb(db, kRegDbFileName) != 0) return false;
    std::string last;
    bool found = false;
    const int result = QueryLastText(db.get(), "select name from selfextractor;", {}, last, found);
    CloseRegDb(db);
    if (result != 0) return false;
    const std::string ansi = Utf8ToAnsi(last);
    if (!ansi.empty()) name = ansi;
    return true;
}
