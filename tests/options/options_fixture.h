#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/options/file_choosers.h"
#include "dialogs/options/options_context.h"
#include "framework/app/win_app.h"
#include "settings/options/chromlet_options.h"
#include "tests/settings/regdb_fixture.h"

inline constexpr char kTestSuffix[] = "SID00001234";

// The application object of the tests: message boxes are recorded and answered from a script
// (IDOK, or IDYES for a question, when the script is empty).
class BoxApp : public CWinAppEx {
public:
    struct Box {
        std::string text;
        UINT type;
    };
    int DoMessageBox(const char* text, UINT type) override;

    std::vector<Box> boxes;
    std::deque<int> answers;
};

// The option accessors over the test's data folder with a fixed session identity.
class TestOptions : public CChromletOptions {
public:
    explicit TestOptions(std::string documents) : m_documents(std::move(documents)) {}
    std::string GetSessionSuffix() override { return kTestSuffix; }

protected:
    std::string OptionProfileFolder() override { return m_documents; }
    std::string OptionDocumentsFolder() override { return m_documents; }

private:
    std::string m_documents;
};

// Scripted choosers, installed for the length of the object.
class ScriptedChoosers {
public:
    ScriptedChoosers();
    ~ScriptedChoosers();

    // The save chooser's answer; empty: cancelled.
    static std::string savePath;
    // The open chooser's answer; empty: cancelled. What it was asked is kept.
    static std::vector<std::string> programs;
    static std::string openFilter, openTitle;
    // The folder browser's answer (0 with `folder`, -1 cancelled) and what it was given.
    static int browseResult;
    static std::string browseFolder, browseTitle, browseInitial;

private:
    const FileChoosers* previous_;
};

// A settings store with the options context of a main window whose folders are set.
class OptionsTest : public SettingsStoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string ReadValue(const char* section, const std::string& entry);
    bool HasValue(const char* section, const std::string& entry);
    void WriteValue(const char* section, const std::string& entry, const std::string& value);

    BoxApp app_;
    ScriptedChoosers choosers_;
    std::unique_ptr<TestOptions> options_;
    OptionsWindowState window_;
    int keyUpdates_ = 0;
    std::unique_ptr<OptionsContext> context_;
};

// Runs `drive` with the window on this thread once the modal window of that caption that the test
// then shows is up (a thread timer fires inside its message loop and waits for the window).
void DriveWhenShown(const char* caption, std::function<void(HWND)> drive);
// The top-level window of this thread with the caption; null when none.
HWND FindOwnWindow(const char* caption);

// Controls of a page.
bool IsChecked(HWND page, int id);
void Click(HWND page, int id);
bool IsEnabled(HWND page, int id);
std::string ItemText(HWND page, int id);
// The sheet's page at `index`, shown (its window made) first.
HWND ShowPage(HWND sheet, int index);
// Reads a CSV text as RFC 4180 does: records of fields.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);
