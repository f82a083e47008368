#include "dialogs/text_search/text_search_host.h"

#include <windows.h>

#include <shellapi.h>

void ITextSearchHost::OpenFolder(const std::string& folder) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_DDEWAIT;
    info.lpVerb = "open";
    info.lpFile = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    ::ShellExecuteExA(&info);
}
