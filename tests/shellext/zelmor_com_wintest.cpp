// The extension's module: registration through regsvr32 for the machine and for the user, the
// class factory and the module lock count.
#include <windows.h>
#include <olectl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "common/handles/unique_handle.h"
#include "regsvr32_run.h"
#include "zelmor_test_paths.h"

namespace {

// The ids as registry text. kZelmorClsid below is the binary form of kClsid, so the two must
// change together.
constexpr char kClsid[] = "{59EACBD4-89DB-4BED-9C3E-1CA604EDD1C1}";
constexpr char kAppId[] = "{D9E1E55D-3C19-446A-8394-F58CBE30D33B}";
constexpr char kLibId[] = "{949EBCCA-FB9F-4571-8D8F-F8C980F5659E}";
constexpr char kIid[] = "{BF7572B6-032D-4ED9-BA87-D5BC3A81F9E0}";
const CLSID kZelmorClsid = {0x59EACBD4, 0x89DB, 0x4BED, {0x9C, 0x3E, 0x1C, 0xA6, 0x04, 0xED, 0xD1, 0xC1}};


// The text value, "<missing>" when the key or the value is not there.
std::string Value(HKEY root, const std::string& key, const char* name = nullptr) {
    // A null name reads the key's default value. Any failure gives "<missing>", which includes a
    // value that is not REG_SZ or does not fit the 1024 bytes.
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return "<missing>";
    }
    return buffer;
}

bool KeyExists(HKEY root, const std::string& key) {
    UniqueRegKey opened;
    // Any failure to open counts as absent, not just a missing key.
    return RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, opened.put()) == ERROR_SUCCESS;
}

// The classes root below one of the two registry roots: HKLM\Software\Classes (machine) or
// HKCU\Software\Classes (user).
struct ClassesRoot {
    HKEY root;
    // Ends with a backslash, so key names are appended directly.
    std::string prefix;
};
const ClassesRoot kMachine{HKEY_LOCAL_MACHINE, "Software\\Classes\\"};
const ClassesRoot kUser{HKEY_CURRENT_USER, "Software\\Classes\\"};

// Checks the AppID, CLSID and context menu entries under the given root only, so the same list
// serves machine and user registration. Paths are compared as exact strings with ZelmorDllPath(),
// so another spelling of the same path would not match.
void ExpectRegistered(const ClassesRoot& at) {
    const std::string p = at.prefix;
    EXPECT_EQ(Value(at.root, p + "AppID\\" + kAppId), "Zelmor");
    EXPECT_EQ(Value(at.root, p + "AppID\\Zelmor.DLL", "AppID"), kAppId);
    EXPECT_EQ(Value(at.root, p + "CLSID\\" + kClsid), "ZelmorMenu Class");
    EXPECT_EQ(Value(at.root, p + "CLSID\\" + kClsid + "\\InprocServer32"), ZelmorDllPath());
    EXPECT_EQ(Value(at.root, p + "CLSID\\" + kClsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // "*" is the class for files of every type and "Directory" the one for folders; the handler
    // needs an entry under both to appear for both.
    EXPECT_EQ(Value(at.root, p + "*\\ShellEx\\ContextMenuHandlers\\ZelmorMenu"), kClsid);
    EXPECT_EQ(Value(at.root, p + "Directory\\ShellEx\\ContextMenuHandlers\\ZelmorMenu"), kClsid);
    // The type library through the merged classes view: Wine registers it for the machine even
    // when asked to register it for the user.
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibId + "\\1.0\\0\\win64"), ZelmorDllPath());
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, std::string("Interface\\") + kIid + "\\TypeLib"), kLibId);
}

void ExpectUnregistered(const ClassesRoot& at) {
    const std::string p = at.prefix;
    // InprocServer32 needs no entry of its own: a registry key cannot outlive its parent, so a
    // missing CLSID key covers it.
    for (const std::string& key : {"AppID\\" + std::string(kAppId), std::string("AppID\\Zelmor.DLL"),
                                  "CLSID\\" + std::string(kClsid), std::string("*\\ShellEx\\ContextMenuHandlers\\ZelmorMenu"),
                                  std::string("Directory\\ShellEx\\ContextMenuHandlers\\ZelmorMenu")}) {
        EXPECT_FALSE(KeyExists(at.root, p + key)) << key;
    }
    // HKEY_CLASSES_ROOT merges the machine and user classes, so a key absent here is absent from
    // both.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kLibId));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::string("Interface\\") + kIid));
}

// Keys other programs share stay after unregistration.
void ExpectSharedKeysKept(const ClassesRoot& at) {
    // These are the parents of the keys that ExpectUnregistered wants gone. Deleting one level too
    // high would take away other programs' entries too.
    for (const char* key : {"AppID", "CLSID", "*\\ShellEx\\ContextMenuHandlers", "Directory\\ShellEx\\ContextMenuHandlers"}) {
        EXPECT_TRUE(KeyExists(at.root, at.prefix + key)) << key;
    }
}

// Goes through register, register again, unregister, unregister again, so each step starts from
// the state the last one left. The /s switch suppresses regsvr32's message boxes, which would
// otherwise wait for someone to close them.
TEST(ZelmorRegistration, MachineRegistrationWritesTheTablesAndUnregistrationKeepsSharedKeys) {
    ASSERT_EQ(RunRegsvr32("/s"), 0u);
    ExpectRegistered(kMachine);
    // Registering again replaces, and leaves the same keys.
    ASSERT_EQ(RunRegsvr32("/s"), 0u);
    ExpectRegistered(kMachine);
    ASSERT_EQ(RunRegsvr32("/s /u"), 0u);
    ExpectUnregistered(kMachine);
    ExpectSharedKeysKept(kMachine);
    // Unregistering what is gone is no failure.
    EXPECT_EQ(RunRegsvr32("/s /u"), 0u);
}

TEST(ZelmorRegistration, DllInstallUserRegistersForTheUserAlone) {
    // With /n and /i, regsvr32 calls DllInstall with the text after the colon and leaves out
    // DllRegisterServer. Registering with "USER" and unregistering with "user" shows that case
    // does not matter.
    ASSERT_EQ(RunRegsvr32("/s /n /i:USER"), 0u);
    ExpectRegistered(kUser);
    EXPECT_FALSE(KeyExists(kMachine.root, kMachine.prefix + "CLSID\\" + kClsid));
    ASSERT_EQ(RunRegsvr32("/s /u /n /i:user"), 0u);
    ExpectUnregistered(kUser);
    ExpectSharedKeysKept(kUser);

    // Any other command line registers for the machine.
    ASSERT_EQ(RunRegsvr32("/s /n /i:users"), 0u);
    ExpectRegistered(kMachine);
    EXPECT_FALSE(KeyExists(kUser.root, kUser.prefix + "CLSID\\" + kClsid));
    ASSERT_EQ(RunRegsvr32("/s /u /n /i:users"), 0u);
    ExpectUnregistered(kMachine);
}

// The module loaded directly, as COM loads it.
class ZelmorModule : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA(ZelmorDllPath().c_str());
        ASSERT_NE(module_, nullptr);
        // Looked up by name, as the test program does not link against the module; the calling
        // convention in the types must match the exports.
        getClassObject_ = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        canUnloadNow_ = reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
        ASSERT_NE(getClassObject_, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the module may not
        // have been loaded.
        if (module_ != nullptr) FreeLibrary(module_);
    }

    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    HMODULE module_ = nullptr;
    GetClassObject getClassObject_ = nullptr;
    CanUnloadNow canUnloadNow_ = nullptr;
};

TEST_F(ZelmorModule, OnlyTheMenuClassIsServed) {
    // Starts as a non-null value, so the null check below proves that the failed call cleared the
    // output.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject_(CLSID_ShellLink, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject_(kZelmorClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // The right class but an interface of the menu object: the factory itself does not offer it.
    EXPECT_EQ(getClassObject_(kZelmorClsid, IID_IShellExtInit, &object), E_NOINTERFACE);
    factory->Release();
}

// Follows the module's count through DllCanUnloadNow: S_FALSE while a menu object or a server lock
// exists, S_OK otherwise. Each step relies on the releases before it, so an added reference must
// be given back before the next check.
TEST_F(ZelmorModule, LivingObjectsAndServerLocksKeepTheModule) {
    EXPECT_EQ(canUnloadNow_(), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject_(kZelmorClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);

    IContextMenu* menu = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    IShellExtInit* init = nullptr;
    ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
    IUnknown* unknownFromMenu = nullptr;
    IUnknown* unknownFromInit = nullptr;
    menu->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknownFromMenu));
    init->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknownFromInit));
    // COM requires the same IUnknown pointer from every interface of one object, since callers
    // compare it to tell objects apart.
    EXPECT_EQ(unknownFromMenu, unknownFromInit); // one identity
    unknownFromMenu->Release();
    unknownFromInit->Release();
    menu->Release();
    // The object still lives through init, so releasing menu alone must not free the module.
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    init->Release();
    // The factory is still held here, so a factory reference alone does not keep the module
    // loaded.
    EXPECT_EQ(canUnloadNow_(), S_OK);

    // An interface the class lacks (its type library's own included) frees the new object.
    IDispatch* dispatch = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);
    // S_OK shows that the refused request left no object behind in the count.
    EXPECT_EQ(canUnloadNow_(), S_OK);
    // A non-null outer object asks for aggregation. IID_IUnknown is the one interface COM allows
    // with it, so the refusal is due to the aggregation and not to the interface.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown, reinterpret_cast<void**>(&dispatch)),
              CLASS_E_NOAGGREGATION);

    // A lock keeps the module without any menu object; each TRUE needs its matching FALSE.
    factory->LockServer(TRUE);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(canUnloadNow_(), S_OK);
    factory->Release();
}

} // namespace
