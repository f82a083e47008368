#pragma once

// Runs a test as the given account: the process's run mode is read once through the replaceable
// user-name source, as at the program's start, and restored afterwards.

#include <string>

#include "app/application/run_mode.h"
#include "settings/folder/account.h"

class RunAs {
public:
    explicit RunAs(const char* user) {
        UserName() = user;
        m_previous = SetUserNameSource(&Read);
        StoreUserName();
    }
    ~RunAs() {
        SetUserNameSource(m_previous);
        StoreUserName();
    }
    RunAs(const RunAs&) = delete;
    RunAs& operator=(const RunAs&) = delete;

private:
    static std::string& UserName() {
        static std::string name;
        return name;
    }
    static std::string Read() { return UserName(); }

    UserNameSource m_previous;
};
