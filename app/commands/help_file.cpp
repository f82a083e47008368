/*
 * Puts the help file's name in place of the program's; a path without a backslash gives just
 * "help.chm".
 */
#include "app/commands/help_file.h"

#include "settings/text/text_convert.h"

std::string HelpFilePathBeside(const std::string& programPath) {
    const char* slash = FindLastCharDbcs(programPath.c_str(), '\\');
    const size_t cut = slash == nullptr ? 0 : static_cast<size_t>(slash - programPath.c_str()) + 1;
    return programPath.substr(0, cut) + "help.chm";
}
