#pragma once

#include <string>

// The built extension as a Windows path (the build passes the Unix one).
inline std::string ZelmorDllPath() {
    std::string path = std::string("Z:") + ZELMOR_DLL;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}
