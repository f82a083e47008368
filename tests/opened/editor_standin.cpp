// A program associated with a test extension, standing in for the user's editor of an opened
// copy. It notes "open <path>" in "<OPENED_E2E_DIR>\opened.log", then follows the orders the test
// leaves in "<OPENED_E2E_DIR>\go-<folder name>-<file name>" (one order per file, taken and
// deleted), and notes "exit <path>" when it ends normally:
//   write <text>   replace the file's content, keep running
//   exit           end normally
//   crash <text>   replace the content and end at once, as a killed program does
// Without an order for two minutes it ends.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/handles/unique_handle.h"

namespace {

constexpr DWORD kPollMs = 50;
constexpr int kPolls = 2400;

bool WriteAll(const std::string& path, const std::string& text, DWORD disposition) {
    UniqueHandle file(CreateFileA(path.c_str(), disposition == OPEN_ALWAYS ? FILE_APPEND_DATA : GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

std::string TakeOrder(const std::string& path) {
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::string();
    char buffer[4096] = {};
    DWORD read = 0;
    ReadFile(file.get(), buffer, sizeof buffer - 1, &read, nullptr);
    file.reset();
    DeleteFileA(path.c_str());
    std::string order(buffer, read);
    while (!order.empty() && (order.back() == '\n' || order.back() == '\r')) order.pop_back();
    return order.empty() ? std::string("exit") : order;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    char dir[MAX_PATH] = {};
    if (GetEnvironmentVariableA("OPENED_E2E_DIR", dir, sizeof dir) == 0) return 2;
    const std::string file = argv[1];
    const std::string log = std::string(dir) + "\\opened.log";
    WriteAll(log, "open " + file + "\n", OPEN_ALWAYS);
    // The copy's own folder and name: two copies of one container differ in their folders.
    const size_t slash = file.find_last_of('\\');
    const size_t parent = slash == std::string::npos || slash == 0 ? std::string::npos : file.find_last_of('\\', slash - 1);
    const std::string folderName = slash == std::string::npos ? std::string()
                                  : file.substr(parent == std::string::npos ? 0 : parent + 1,
                                                slash - (parent == std::string::npos ? 0 : parent + 1));
    const std::string orders = std::string(dir) + "\\go-" + folderName + "-" + file.substr(slash + 1);
    for (int poll = 0; poll < kPolls; ++poll) {
        std::string order = TakeOrder(orders);
        if (order.empty()) {
            Sleep(kPollMs);
            continue;
        }
        const size_t space = order.find(' ');
        const std::string verb = order.substr(0, space);
        const std::string text = space == std::string::npos ? std::string() : order.substr(space + 1);
        if (verb == "exit") {
            WriteAll(log, "exit " + file + "\n", OPEN_ALWAYS);
            return 0;
        }
        if (!WriteAll(file, text, CREATE_ALWAYS)) return 3;
        if (verb == "crash") TerminateProcess(GetCurrentProcess(), 9);
        poll = 0;
    }
    return 1;
}
