#pragma once

#include <string>

#include "settings/options/chromlet_options.h"

// The log's option entries ("log"/...), read and written from any thread without the
// application object: none of them is bound to a session or a folder.
class LogOptions : public CChromletOptions {
public:
    std::string GetSessionSuffix() override { return std::string(); }
    std::string OptionProfileFolder() override { return std::string(); }
    std::string OptionDocumentsFolder() override { return std::string(); }
};
