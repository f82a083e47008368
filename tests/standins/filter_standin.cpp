// Stand-in for the filter side of the policy channel, outside the suite: it creates the channel's
// three objects, puts the folders the system uses into the area (records 0 and 38), and then
// answers commands, one a line, on its standard input:
//
//   hold      wait for the channel's mutex and keep it          -> "held"
//   release   release it                                        -> "released"
//   dump      the area: L and the block in hexadecimal          -> "area <L> <hex>"
//   write H   put the bytes H (hex: L and block) into the area  -> "written"
//   abandon   end at once, a held mutex left abandoned           -> "bye"
//   quit      end (so does the end of the input)                -> "bye"
//
//   filter_standin.exe [--suffix S] [--clear] [--system TYPE PATH]...
//
// --suffix   appended to the three object names (a private channel for one test)
// --clear    leave the channel event not signalled
// --system   a system-used folder record of TYPE (0 or 38) holding the device path PATH
// Prints "ready" once the objects exist. Without --system the area stays empty (L = 0).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/handles/unique_handle.h"
#include "common/objects/object_names.h"
#include "common/objects/security_attributes.h"
#include "common/records/record_list.h"

namespace {

constexpr DWORD kViewSize = 0x28000;

void Reply(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

std::wstring Wide(const char* text) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(units > 0 ? static_cast<size_t>(units) : 1, L'\0');
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], units);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string Hex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

bool Unhex(const std::string& text, std::vector<uint8_t>& bytes) {
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        bytes.push_back(static_cast<uint8_t>(std::strtoul(pair, &end, 16)));
        if (end != pair + 2) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string suffix;
    bool signalled = true;
    RecordList systemFolders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--suffix") == 0 && i + 1 < argc) {
            suffix = argv[++i];
        } else if (std::strcmp(argv[i], "--clear") == 0) {
            signalled = false;
        } else if (std::strcmp(argv[i], "--system") == 0 && i + 2 < argc) {
            const uint16_t type = static_cast<uint16_t>(std::atoi(argv[++i]));
            const std::wstring path = Wide(argv[++i]);
            systemFolders.Append(type, static_cast<uint16_t>((path.size() + 1) * sizeof(wchar_t)), path.c_str());
        }
    }

    SuiteSecurityAttributes attributes;
    UniqueHandle event(CreateEventA(attributes.get(), TRUE, FALSE, (KESTROVAN_SKIP_PATH_EVENT + suffix).c_str()));
    UniqueHandle mutex(CreateMutexA(attributes.get(), FALSE, (KESTROVAN_SKIP_PATH_MUTEX + suffix).c_str()));
    UniqueHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, attributes.get(), PAGE_READWRITE, 0, kViewSize,
                                            (KESTROVAN_SHARED_MEM_SKIP_PATH + suffix).c_str()));
    uint8_t* view = mapping ? static_cast<uint8_t*>(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, kViewSize))
                            : nullptr;
    if (!event || !mutex || view == nullptr) {
        std::fprintf(stderr, "filter stand-in: cannot create its objects (%lu)\n", GetLastError());
        return 1;
    }
    const uint16_t length = systemFolders.Size();
    if (length != 0) std::memcpy(view + 2, systemFolders.Data(), length);
    view[0] = static_cast<uint8_t>(length);
    view[1] = static_cast<uint8_t>(length >> 8);
    if (signalled) SetEvent(event.get());
    Reply("ready");

    bool held = false;
    static char line[0x30000];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::string command = line;
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
        if (command == "hold") {
            const DWORD wait = WaitForSingleObject(mutex.get(), INFINITE);
            held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
            Reply(held ? "held" : "failed");
        } else if (command == "release") {
            if (held) ReleaseMutex(mutex.get());
            held = false;
            Reply("released");
        } else if (command == "dump") {
            const uint16_t l = static_cast<uint16_t>(view[0] | (view[1] << 8));
            std::printf("area %u %s\n", l, Hex(view + 2, l).c_str());
            std::fflush(stdout);
        } else if (command.rfind("write ", 0) == 0) {
            std::vector<uint8_t> bytes;
            if (!Unhex(command.substr(6), bytes) || bytes.size() > kViewSize) {
                Reply("failed");
                continue;
            }
            std::memcpy(view, bytes.data(), bytes.size());
            Reply("written");
        } else if (command == "abandon") {
            Reply("bye");
            ExitProcess(0);
        } else if (command == "quit") {
            break;
        }
    }
    if (held) ReleaseMutex(mutex.get());
    UnmapViewOfFile(view);
    Reply("bye");
    return 0;
}
