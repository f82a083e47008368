// The program's resources read back from the binary: dialog templates, the menu, the title
// string and the icon, as the program's windows expect them.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/resource.h"

namespace {

// A reader over one extended dialog template.
class TemplateReader {
public:
    // Borrows the bytes and holds no length, so no read is bounds checked. The calls have to
    // follow the template's field order exactly: one field read at the wrong width shifts every
    // field after it.
    explicit TemplateReader(const uint8_t* data) : m_p(data) {}
    // memcpy keeps the read valid when the cursor is not aligned for the type, which can happen
    // after strings of any length.
    uint16_t Word() {
        uint16_t v;
        memcpy(&v, m_p, 2);
        m_p += 2;
        return v;
    }
    uint32_t Dword() {
        uint32_t v;
        memcpy(&v, m_p, 4);
        m_p += 4;
        return v;
    }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() { return *m_p++; }
    std::wstring Text() {
        std::wstring text;
        // The closing zero word is consumed too, so the cursor ends on the next field. An empty
        // string still takes two bytes.
        for (uint16_t c = Word(); c != 0; c = Word()) text.push_back(static_cast<wchar_t>(c));
        return text;
    }
    // A name or ordinal: the text, or "#<number>" for an ordinal, or "" for none.
    std::wstring NameOrOrdinal() {
        // Looks at the first word without moving the cursor, because for a plain name it is
        // already the first character and Text() has to read it again.
        uint16_t first;
        memcpy(&first, m_p, 2);
        if (first == 0x0000) {
            m_p += 2;
            return L"";
        }
        if (first == 0xFFFF) {
            m_p += 2;
            // The words 0xFFFF, 0x0080 come back as "#128" and take four bytes.
            return L"#" + std::to_wstring(Word());
        }
        return Text();
    }
    // Padding counts from the start of the template, not from the memory address: offset 70 moves
    // to 72, and 72 stays where it is.
    void AlignDword(const uint8_t* base) {
        while ((m_p - base) % 4 != 0) ++m_p;
    }
    void Skip(size_t bytes) { m_p += bytes; }

private:
    const uint8_t* m_p;
};

// One control of the template. cls and title keep the form NameOrOrdinal() returns, so a
// predefined class appears as a number such as "#128".
struct Item {
    uint32_t exStyle, style;
    int16_t x, y, cx, cy;
    uint32_t id;
    std::wstring cls, title;
};

struct Dialog {
    uint32_t exStyle, style;
    int16_t x, y, cx, cy;
    std::wstring menu, cls, title;
    uint16_t pointSize;
    uint8_t charset;
    std::wstring font;
    std::vector<Item> items;
};

// Reads from the module of the running process, so the resource script has to be linked into the
// test executable itself.
Dialog ReadDialog(UINT id) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
    EXPECT_NE(found, nullptr);
    const auto* base = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    TemplateReader r(base);
    Dialog d{};
    EXPECT_EQ(r.Word(), 1);      // extended template
    EXPECT_EQ(r.Word(), 0xFFFF); // signature
    r.Dword();                   // help id
    d.exStyle = r.Dword();
    d.style = r.Dword();
    // The count comes before the position and size but is needed only after the font fields, so it
    // is kept until then.
    const uint16_t count = r.Word();
    d.x = r.Short();
    d.y = r.Short();
    d.cx = r.Short();
    d.cy = r.Short();
    d.menu = r.NameOrOrdinal();
    d.cls = r.NameOrOrdinal();
    d.title = r.Text();
    // The five font fields read below are in the template only when this style is set. Without it
    // the first item would follow the title directly.
    EXPECT_NE(d.style & DS_SETFONT, 0u);
    d.pointSize = r.Word();
    r.Word(); // weight
    r.Byte(); // italic
    d.charset = r.Byte();
    d.font = r.Text();
    for (uint16_t i = 0; i < count; ++i) {
        // Each item starts on a four-byte boundary, while the strings or creation data before it
        // may end off one.
        r.AlignDword(base);
        Item item{};
        r.Dword(); // help id
        item.exStyle = r.Dword();
        item.style = r.Dword();
        item.x = r.Short();
        item.y = r.Short();
        item.cx = r.Short();
        item.cy = r.Short();
        item.id = r.Dword();
        item.cls = r.NameOrOrdinal();
        item.title = r.NameOrOrdinal();
        // Word() reads the byte count of the control's creation data and moves past it before
        // Skip() runs, so a count of 0 skips nothing more.
        r.Skip(r.Word());
        d.items.push_back(item);
    }
    return d;
}

// Returns the first match, or null. The pointer leads into d.items, so it is good only while that
// Dialog lives and its vector is unchanged.
const Item* FindItem(const Dialog& d, uint32_t id) {
    for (const Item& item : d.items)
        if (item.id == id) return &item;
    return nullptr;
}

TEST(Resources, MainWindowTemplate) {
    const Dialog d = ReadDialog(IDD_SEVRIK_DIALOG);
    EXPECT_EQ(d.cx, 347);
    EXPECT_EQ(d.cy, 89);
    EXPECT_EQ(d.font, L"MS UI Gothic");
    EXPECT_EQ(d.pointSize, 9);
    // The menu is named by ordinal, so giving the menu resource another number fails here.
    EXPECT_EQ(d.menu, L"#129");
    EXPECT_EQ(d.title, L"Chromlet");
    const uint32_t style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // Each listed bit has to be set and others may be set as well; the next check wants its two
    // bits clear.
    EXPECT_EQ(d.style & style, style);
    EXPECT_EQ(d.style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
    const uint32_t exStyle = WS_EX_ACCEPTFILES | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;
    EXPECT_EQ(d.exStyle & exStyle, exStyle);
    // Three buttons and the list. A further control in the template needs this count raised.
    ASSERT_EQ(d.items.size(), 4u);

    // Raw template texts, matched letter for letter. The doubled ampersand is stored as two
    // characters and drawn by the button as one.
    const struct {
        uint32_t id;
        const wchar_t* text;
    } buttons[] = {{IDC_LOG_DETAILS, L"Details"},
                   {IDC_ALLOW_PROGRAM, L"Allowing connections && the file-acess"},
                   {IDC_ALLOW_DISCONNECTED, L"Disabling connections && Allowing the file-access"}};
    const Item* list = FindItem(d, IDC_LOG_LIST);
    ASSERT_NE(list, nullptr);
    for (const auto& b : buttons) {
        const Item* item = FindItem(d, b.id);
        ASSERT_NE(item, nullptr) << b.id;
        EXPECT_EQ(item->cls, L"#128") << b.id; // the button class
        EXPECT_EQ(item->title, b.text);
        // In dialog units; a button whose bottom edge just touches the top of the list still
        // passes.
        EXPECT_LE(item->y + item->cy, list->y) << "button " << b.id << " sits above the list";
    }
    EXPECT_EQ(_wcsicmp(list->cls.c_str(), L"SysListView32"), 0); // class names compare without case
    const uint32_t listStyle = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
    EXPECT_EQ(list->style & listStyle, listStyle);
}

TEST(Resources, ProgressDialogTemplate) {
    const Dialog d = ReadDialog(IDD_PROGRESS);
    EXPECT_EQ(d.cx, 164);
    EXPECT_EQ(d.cy, 28);
    EXPECT_EQ(d.font, L"MS Shell Dlg");
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.title, L"Processing...");
    EXPECT_EQ(d.menu, L"");
    EXPECT_EQ(d.style & (WS_POPUP | WS_CAPTION | WS_VISIBLE), static_cast<uint32_t>(WS_POPUP | WS_CAPTION | WS_VISIBLE));
    EXPECT_EQ(d.style & WS_SYSMENU, 0u);
    ASSERT_EQ(d.items.size(), 1u);
    const Item& bar = d.items[0];
    EXPECT_EQ(bar.id, static_cast<uint32_t>(IDC_PROGRESS));
    EXPECT_EQ(_wcsicmp(bar.cls.c_str(), L"msctls_progress32"), 0);
    // The bar keeps a margin of 7 on each side: 7 + 150 + 7 is the dialog's width of 164, and 7 +
    // 14 + 7 its height of 28.
    EXPECT_EQ(bar.x, 7);
    EXPECT_EQ(bar.y, 7);
    EXPECT_EQ(bar.cx, 150);
    EXPECT_EQ(bar.cy, 14);
}

// Copies at most 127 characters and the terminator. The buffer starts zeroed, so an entry without
// text gives an empty string.
std::string MenuText(HMENU menu, UINT position) {
    char text[128] = {};
    GetMenuStringA(menu, position, text, sizeof(text), MF_BYPOSITION);
    return text;
}

TEST(Resources, MainMenu) {
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAIN_MENU));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(MenuText(menu, 0), "Settings(&S)");
    EXPECT_EQ(MenuText(menu, 1), "Help(&H)");

    HMENU settings = GetSubMenu(menu, 0);
    // Listed in menu order, since the index is also the position looked up. An id of 0 marks the
    // separator.
    const struct {
        UINT id;
        const char* text;
    } items[] = {{ID_SECURED_FOLDERS, "Secured folders(&F)"},
                 {ID_OPTIONS, "Options(&O)"},
                 {0, ""},
                 {ID_FILES_PASSWORD, "Password to encrypt files(&E)"},
                 {ID_SELF_EXTRACTOR_PASSWORD, "Password to create encrypted self extractors(&D)"}};
    // GetMenuItemCount gives -1 for an invalid handle, so this also stops the test when the first
    // entry has no submenu.
    ASSERT_EQ(GetMenuItemCount(settings), 5);
    for (UINT i = 0; i < 5; ++i) {
        if (items[i].id == 0) {
            EXPECT_NE(GetMenuState(settings, i, MF_BYPOSITION) & MF_SEPARATOR, 0u);
            continue;
        }
        EXPECT_EQ(GetMenuItemID(settings, static_cast<int>(i)), items[i].id);
        EXPECT_EQ(MenuText(settings, i), items[i].text);
    }
    HMENU help = GetSubMenu(menu, 1);
    ASSERT_EQ(GetMenuItemCount(help), 1);
    EXPECT_EQ(GetMenuItemID(help, 0), static_cast<UINT>(ID_SHOW_HELP));
    EXPECT_EQ(MenuText(help, 0), "Show help(&Q)");
    // The menu belongs to no window, so it has to be destroyed by hand. Its submenus go with it,
    // which ends the use of settings and help.
    DestroyMenu(menu);
}

// The LONG_PTR carries the address of the caller's int. Returning TRUE keeps the enumeration
// going, so the count covers each resource of the type.
BOOL CALLBACK CountResources(HMODULE, LPCSTR, LPSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

TEST(Resources, TitleIconAndNoAccelerators) {
    HMODULE module = GetModuleHandleA(nullptr);
    char title[64] = {};
    ASSERT_GT(LoadStringA(module, IDS_APP_TITLE, title, sizeof(title)), 0);
    // This string is separate from the main dialog's caption, "Chromlet"; changing one leaves the
    // other as it is.
    EXPECT_STREQ(title, "Sentravo");
    EXPECT_NE(LoadIconA(module, MAKEINTRESOURCEA(IDR_MAINFRAME)), nullptr);
    int accelerators = 0;
    // With no accelerator table the callback is never called and the count stays 0. The call then
    // returns FALSE, which is the expected case here, so its result is not checked.
    EnumResourceNamesA(module, reinterpret_cast<LPCSTR>(RT_ACCELERATOR), &CountResources,
                       reinterpret_cast<LONG_PTR>(&accelerators));
    EXPECT_EQ(accelerators, 0);
}

} // namespace
