// Run in the Japanese code page: the error box caption is Shift-JIS in the program and reads
// back as the right characters from the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/application/app_texts.h"
#include "app/application/message_async.h"
#include "run_as.h"
#include "sevrik_fakes.h"
#include "tests/common/own_windows.h"

namespace {

const wchar_t kCaption[] = L"zQK\u30e1\u30c3\u30bb\u30fc\u30b8";

TEST(JapaneseTexts, ErrorBoxCaptionIsShiftJis) {
    ASSERT_EQ(GetACP(), 932u) << "run with LANG=ja_JP.UTF-8";
    EXPECT_EQ(std::string(kErrorBoxCaption), "zQK\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57");
    wchar_t wide[32] = {};
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, kErrorBoxCaption, -1, wide, 32), 0);
    EXPECT_STREQ(wide, kCaption);
}

TEST(JapaneseTexts, ErrorBoxShowsTheCaption) {
    RunAs as("alice");
    TestApp app;
    ShowMessageAsync("failure", MB_ICONERROR);
    std::vector<HWND> boxes;
    for (int i = 0; i < 500 && boxes.empty(); ++i) {
        boxes = OwnWindows(kErrorBoxCaption); // Shift-JIS in this code page
        if (boxes.empty()) Sleep(20);
    }
    ASSERT_FALSE(boxes.empty());
    HWND box = boxes.front();
    wchar_t caption[32] = {};
    GetWindowTextW(box, caption, 32);
    EXPECT_STREQ(caption, kCaption);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
}

} // namespace
