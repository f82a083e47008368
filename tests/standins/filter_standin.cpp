// Stand-in for the filter side of the policy channel, outside the suite: it creates the channel's
// three objects, puts the folders the system uses into the area (records 0 and 38), and then
// answers commands, one a line, on its standard input:
//
//   hold      wait for the channel's mutex and keep it          -> "held"
//   release   release it                                        -> "released"
//   dump      the area: L and the block in hexadecimal          -> "area <L> <hex>"
//   write H   put the bytes H (hex: L and block) into the area  -> "written"
//   abandon   end at once, a held mutex left abandoned           -> "bye"
// With --log, also the access log (the mapping and the driver-log event, fixed names):
//   logslot I H          put the bytes H (hex) at the start of slot I     -> "written"
//   logreport I T A P F  fill slot I as tag T ("B", "T" or "F") with the
//                        address A, program device path P and file device
//                        path F ("-" for an empty text), then set the
//                        driver-log event                                  -> "reported"
//   logsignal            set the driver-log event                          -> "signalled"
//   logpeek I N          the first N bytes of slot I in hexadecimal        -> "slot <hex>"
//   quit      end (so does the end of the input)                -> "bye"
//
//   filter_standin.exe [--suffix S] [--clear] [--log] [--port] [--system TYPE PATH]...
//
// --suffix   appended to the three object names (a private channel for one test)
// --clear    leave the channel event not signalled
// --log      also create the access log's objects
// --system   a system-used folder record of TYPE (0 or 38) holding the device path PATH
// --port     also hold the companion's port event (the session agent restarts its companions
//            while it is missing)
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
constexpr DWORD kLogSlotBytes = 4096;
constexpr DWORD kLogSlots = 50;
constexpr DWORD kLogViewSize = 2 + kLogSlots * kLogSlotBytes;
constexpr char kLogMappingName[] = "Global\\KESTROVAN_SHARED_MEM_LOG";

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

// The slot's bytes: tag, address, "?", program, "/", file, NUL (cut to the slot).
std::vector<uint8_t> ReportSlot(const std::string& tag, const std::string& address, const std::string& program,
                                const std::string& file) {
    const auto text = [](const std::string& arg) { return arg == "-" ? std::wstring() : Wide(arg.c_str()); };
    const std::wstring units = Wide(tag.c_str()) + L"*" + text(address) + L"?" + text(program) + L"/" + text(file);
    std::vector<uint8_t> bytes;
    for (wchar_t unit : units) {
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    if (bytes.size() > kLogSlotBytes) bytes.resize(kLogSlotBytes);
    return bytes;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return words;
}

} // namespace

int main(int argc, char** argv) {
    std::string suffix;
    bool signalled = true;
    bool withLog = false;
    bool withPort = false;
    RecordList systemFolders;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--suffix") == 0 && i + 1 < argc) {
            suffix = argv[++i];
        } else if (std::strcmp(argv[i], "--log") == 0) {
            withLog = true;
        } else if (std::strcmp(argv[i], "--clear") == 0) {
            signalled = false;
        } else if (std::strcmp(argv[i], "--port") == 0) {
            withPort = true;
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
    UniqueHandle logMapping, logEvent;
    uint8_t* logView = nullptr;
    if (withLog) {
        logMapping.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, attributes.get(), PAGE_READWRITE, 0, kLogViewSize,
                                            kLogMappingName));
        logEvent.reset(CreateEventA(attributes.get(), TRUE, FALSE, KESTROVAN_DRIVER_LOG_UPDATE));
        logView = logMapping ? static_cast<uint8_t*>(MapViewOfFile(logMapping.get(), FILE_MAP_ALL_ACCESS, 0, 0,
                                                                   kLogViewSize))
                             : nullptr;
        if (!logEvent || logView == nullptr) {
            std::fprintf(stderr, "filter stand-in: cannot create the access log (%lu)\n", GetLastError());
            return 1;
        }
        // A mapping left by an earlier run starts empty too: every slot free.
        std::memset(logView, 0, kLogViewSize);
        ResetEvent(logEvent.get());
    }
    UniqueHandle port;
    if (withPort) {
        port.reset(CreateEventA(attributes.get(), TRUE, FALSE, KESTROVAN_CLOSE_DRIVER_COM_PORT_EVENT));
        if (!port) {
            std::fprintf(stderr, "filter stand-in: cannot create the port event (%lu)\n", GetLastError());
            return 1;
        }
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
        } else if (logView != nullptr && command.rfind("log", 0) == 0) {
            const std::vector<std::string> words = Words(command);
            const size_t slot = words.size() > 1 ? std::strtoul(words[1].c_str(), nullptr, 10) : kLogSlots;
            uint8_t* at = slot < kLogSlots ? logView + 2 + kLogSlotBytes * slot : nullptr;
            std::vector<uint8_t> bytes;
            if (words[0] == "logsignal") {
                SetEvent(logEvent.get());
                Reply("signalled");
            } else if (words[0] == "logslot" && at != nullptr && words.size() == 3 && Unhex(words[2], bytes) &&
                       bytes.size() <= kLogSlotBytes) {
                std::memcpy(at, bytes.data(), bytes.size());
                Reply("written");
            } else if (words[0] == "logreport" && at != nullptr && words.size() == 6) {
                bytes = ReportSlot(words[2], words[3], words[4], words[5]);
                // The tag goes in last: the reader takes only tagged slots.
                std::memcpy(at + 4, bytes.data() + 4, bytes.size() - 4);
                std::memcpy(at, bytes.data(), 4);
                SetEvent(logEvent.get());
                Reply("reported");
            } else if (words[0] == "logpeek" && at != nullptr && words.size() == 3) {
                const size_t n = std::strtoul(words[2].c_str(), nullptr, 10);
                std::printf("slot %s\n", Hex(at, n < kLogSlotBytes ? n : kLogSlotBytes).c_str());
                std::fflush(stdout);
            } else {
                Reply("failed");
            }
        } else if (command == "abandon") {
            Reply("bye");
            ExitProcess(0);
        } else if (command == "quit") {
            break;
        }
    }
    if (held) ReleaseMutex(mutex.get());
    UnmapViewOfFile(view);
    if (logView != nullptr) UnmapViewOfFile(logView);
    Reply("bye");
    return 0;
}
