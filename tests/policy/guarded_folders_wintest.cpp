// Secured folders and the two switches: reg.db rows, what is published, the drop check.
#include "area_decoder.h"
#include "policy_fixture.h"

#include <gtest/gtest.h>

#include "settings/folder/account_regdb_folder.h"
#include "settings/log/log_table.h"
#include "settings/regdb/regdb.h"
#include "settings/secured/guarded_folder_mgr.h"
#include "tests/settings/regdb_fixture.h"

namespace {

const std::vector<uint8_t> kBob = KeyBytes(kBobKeyHex);
const std::vector<uint8_t> kOther = KeyBytes("0123456789abcdef0123456789abcdef01234567");
const std::vector<uint8_t> kSystemRecord = EncodeRecord(38, Utf16z(u"\\Device\\HarddiskVolume1\\Windows"));


std::u16string Device(const std::string& dos) {
    std::wstring device;
    EXPECT_TRUE(CFilePathUtils::DosPathToDevicePath(CFilePathUtils::WideOf(dos), device)) << dos;
    return std::u16string(device.begin(), device.end());
}

// One folder entry: an outer record of type 30 around the owner's key (31) and the device path
// (32).
std::vector<uint8_t> FolderRecord(const std::vector<uint8_t>& key, const std::u16string& device) {
    return FamilyRecord(30, 31, 32, key, Utf16z(device));
}

// A machine key of the test's own for the data folder the relay service would announce.
class MachineFolderKey {
public:
    // The folder goes into the key's unnamed default value, with the terminator counted as REG_SZ
    // asks. The key is made in the 32-bit registry view, so the destructor has to name the same
    // view to find it.
    explicit MachineFolderKey(const char* folder) : name_("SOFTWARE\\Kestrovan\\PolicyTest" + UniqueSuffix()) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key,
                        nullptr);
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), static_cast<DWORD>(strlen(folder) + 1));
        RegCloseKey(key);
    }
    ~MachineFolderKey() { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, name_.c_str(), KEY_WOW64_32KEY, 0); }
    const char* name() const { return name_.c_str(); }

private:
    std::string name_;
};

} // namespace

// Members are built in the order of their declaration and before SetUp runs, so Bob's object
// exists before the channel and the folder manager are made. The database is opened in SetUp once
// the base class has done its part, and closed before the base class's TearDown.
class SecuredFolders : public SettingsStoreTest {
protected:
    void SetUp() override {
        SettingsStoreTest::SetUp();
        ASSERT_EQ(OpenRegDb(db_, kRegDbFileName), SQLITE_OK);
    }
    void TearDown() override {
        CloseRegDb(db_);
        SettingsStoreTest::TearDown();
    }
    std::string MakeFolder(const std::string& name) {
        const std::string path = Folder() + "\\" + name;
        EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
        return path;
    }

    AsUser bob_{"Bob"};
    PrivateChannel area_{kSystemRecord};
    CGuardedFolderMgr folders_;
    RegDb db_;
};

TEST_F(SecuredFolders, AnEmptyTableRemovesTheUsersFoldersAndStillPublishesTheWorkFolder) {
    // Bob's old record is to go, while the system record and the other user's folder are to
    // survive in their order.
    area_.SetBlock(Concat({FolderRecord(kBob, u"\\Device\\X\\old"), kSystemRecord, FolderRecord(kOther, u"\\Device\\X\\theirs")}));
    folders_.LoadGuardedFolders(0);
    // The merge into the channel runs on a thread of its own, so Drain has to come before the
    // block is read.
    area_.Drain();
    const std::vector<DecodedRecord> records = DecodeBlock(area_.Block());
    ASSERT_EQ(records.size(), 4u);
    const std::string work = DecryptedCopyFolder();
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(work.substr(work.size() - 9), "\\Chromlet");
    EXPECT_NE(GetFileAttributesA(work.c_str()), INVALID_FILE_ATTRIBUTES);
    // The two work-folder records stand in front, the long form first. Only that one must hold a
    // path: the short form may be missing, which leaves the key as the only child.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i].type, 35u);
        const std::vector<DecodedRecord> sub = records[i].Children();
        ASSERT_GE(sub.size(), 1u);
        EXPECT_EQ(sub[0].type, 36u);
        EXPECT_EQ(sub[0].value, kBob);
    }
    ASSERT_EQ(records[0].Children().size(), 2u);
    EXPECT_EQ(records[0].Children()[1].Text(), Device(work));
    EXPECT_EQ(records[2].type, 38u);
    EXPECT_EQ(EncodeRecord(30, records[3].value), FolderRecord(kOther, u"\\Device\\X\\theirs"));
}

TEST_F(SecuredFolders, FoldersArePublishedAndAMissingOneIsLoggedOnEveryPublication) {
    const std::string kept = MakeFolder("A secured folder");
    // The apostrophe would end a quoted SQL string early, so the insert, the logging and the
    // delete have to cope with it.
    const std::string gone = Folder() + "\\it's gone";
    ASSERT_TRUE(folders_.InsertGuardedFolder(db_.get(), kept, 0));
    ASSERT_TRUE(folders_.InsertGuardedFolder(db_.get(), gone, 0));
    EXPECT_FALSE(folders_.InsertGuardedFolder(db_.get(), kept, 0)); // the path is the key
    EXPECT_FALSE(folders_.InsertGuardedFolder(db_.get(), "", 0));

    // A manual-reset event stays set once signalled, and the name may lead to an event that
    // already exists; hence the reset before anything is measured.
    UniqueHandle logUpdate(CreateEventA(nullptr, TRUE, FALSE, kLogUpdateEventName));
    ResetEvent(logUpdate.get());
    folders_.LoadGuardedFolders(0); // logged, but the log update is not signalled
    area_.Drain();
    EXPECT_EQ(WaitForSingleObject(logUpdate.get(), 0), WAIT_TIMEOUT);
    folders_.LoadGuardedFolders(1);
    area_.Drain();
    EXPECT_EQ(WaitForSingleObject(logUpdate.get(), 0), WAIT_OBJECT_0);

    // Two publications, two rows: the argument of LoadGuardedFolders decides about the signal, not
    // about the logging.
    EXPECT_EQ(QueryInt("select count(*) from log where mode=4 and path=? and message=?;",
                       {gone, "The system detected a malfunctioning secured folder.  This is probably because the "
                              "secured folder is non-existent."}),
              2);
    const std::vector<DecodedRecord> records = DecodeBlock(area_.Block());
    ASSERT_EQ(records.size(), 7u); // two per folder, two for the work folder, the system record
    EXPECT_EQ(records[0].Children()[1].Text(), Device(kept));
    EXPECT_EQ(records[1].Children().size(), 2u); // a long name has a short form
    EXPECT_EQ(records[2].Children()[1].Text(), Device(gone)); // the long form needs no folder
    EXPECT_EQ(records[3].Children().size(), 1u);               // the short one does
    EXPECT_EQ(records[6].type, 38u);

    ASSERT_TRUE(folders_.DeleteGuardedFolder(db_.get(), gone));
    EXPECT_EQ(QueryInt("select count(*) from guarded_folders;"), 1);
}

TEST_F(SecuredFolders, AListTheChannelCannotTakeIsReportedAndWhatWasPublishedStays) {
    const std::vector<uint8_t> before = Concat({FolderRecord(kBob, u"\\Device\\X\\published"), kSystemRecord});
    area_.SetBlock(before);
    UniqueHandle logUpdate(CreateEventA(nullptr, TRUE, FALSE, kLogUpdateEventName));
    const auto rows = [&](const char* message) {
        return QueryInt("select count(*) from log where mode=4 and message=?;", {std::string(message)});
    };

    // 150 existing folders with long names: far more than one block holds.
    std::vector<std::string> made;
    for (int i = 0; i < 150; ++i) {
        made.push_back(MakeFolder(std::string(100, static_cast<char>('a' + i % 26)) + std::to_string(i)));
        ASSERT_TRUE(folders_.InsertGuardedFolder(db_.get(), made.back(), 0));
    }
    ResetEvent(logUpdate.get());
    folders_.LoadGuardedFolders(1);
    area_.Drain();
    // An oversized list is dropped whole: even Bob's earlier record stays, and no part of the new
    // list appears.
    EXPECT_EQ(area_.Block(), before);
    EXPECT_EQ(rows(kBrokenSecuredFolderText), 0);
    EXPECT_EQ(rows(kSecuredFoldersTooLongText), 1);
    EXPECT_EQ(WaitForSingleObject(logUpdate.get(), 0), WAIT_OBJECT_0);

    // Few enough for the block, but not beside the records of another user: the merge reports it.
    for (size_t i = 1; i < made.size(); ++i) ASSERT_TRUE(folders_.DeleteGuardedFolder(db_.get(), made[i]));
    const std::vector<uint8_t> theirs = FolderRecord(kOther, std::u16string(500, u'x'));
    // Grows by whole records while 200 bytes stay free of 65,535. What remains is at least 200
    // bytes and less than 200 plus one record, too little for Bob's four records: two for the
    // folder left in the table, two for the work folder. None of the records here is Bob's, so the
    // merge cannot win room by removing any.
    std::vector<uint8_t> full;
    while (full.size() + theirs.size() <= 65535 - 200) full = Concat({full, theirs});
    area_.SetBlock(full);
    ResetEvent(logUpdate.get());
    folders_.LoadGuardedFolders(1);
    area_.Drain();
    EXPECT_EQ(area_.Block(), full);
    EXPECT_EQ(rows(kBrokenSecuredFolderText), 0);
    EXPECT_EQ(QueryInt("select count(*) from log where mode=4 and message=? and path='';",
                       {std::string(kSecuredFoldersTooLongText)}),
              1);
    EXPECT_EQ(WaitForSingleObject(logUpdate.get(), 0), WAIT_OBJECT_0);
}

TEST_F(SecuredFolders, TheMergePublishesUnderTheKeyTheRecordsWereBuiltWith) {
    // The background instance's key changes with each logon handshake; one may come between the
    // records' build and the merge thread's start. The loader lock holds a new thread at its start.
    using LoaderLock = LONG(NTAPI*)(ULONG, ULONG*, ULONG_PTR*);
    using LoaderUnlock = LONG(NTAPI*)(ULONG, ULONG_PTR);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const auto lock = reinterpret_cast<LoaderLock>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    const auto unlock =
        reinterpret_cast<LoaderUnlock>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    ASSERT_TRUE(lock != nullptr && unlock != nullptr);
    const UserKey aliceKey = UserKeyForAccount("Alice", "SOFTWARE\\Kestrovan\\NoSuchKey");
    const std::vector<uint8_t> alice(aliceKey.begin(), aliceKey.end());
    const std::vector<uint8_t> bobsOld = FolderRecord(kBob, u"\\Device\\X\\bob");
    const std::vector<uint8_t> alicesOld = FolderRecord(alice, u"\\Device\\X\\alice");
    area_.SetBlock(Concat({bobsOld, alicesOld, kSystemRecord}));
    DecryptedCopyFolder(); // the shell's modules are loaded before the lock is taken

    ULONG_PTR cookie = 0;
    // The cookie is what the unlock asks for, and the unlock must come from the thread that took
    // the lock. Until then a new thread cannot get through its start-up, so the merge waits
    // although LoadGuardedFolders returns.
    ASSERT_EQ(lock(0, nullptr, &cookie), 0);
    folders_.LoadGuardedFolders(0); // as Bob
    {
        // Alice becomes the current user before the lock is released and stays so until the merge
        // is drained. A merge that asked for the key only now would take out Alice's folder and
        // leave Bob's old one; with the key kept from the build, Bob's old record goes and Alice's
        // stays.
        AsUser handshake("Alice");
        ASSERT_EQ(unlock(0, cookie), 0);
        area_.Drain();
    }
    const std::vector<DecodedRecord> records = DecodeBlock(area_.Block());
    ASSERT_EQ(records.size(), 4u); // Bob's two work-folder records, Alice's folder, the system record
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i].type, 35u);
        EXPECT_EQ(records[i].Children()[0].value, kBob);
    }
    EXPECT_EQ(EncodeRecord(30, records[2].value), alicesOld);
    EXPECT_EQ(records[3].type, 38u);
}

TEST_F(SecuredFolders, ADroppedFileInsideAPublishedFolderRefusesTheDrop) {
    const std::string sec = MakeFolder("Sec");
    ASSERT_TRUE(folders_.InsertGuardedFolder(db_.get(), sec, 0));
    folders_.LoadGuardedFolders(0);
    area_.Drain();
    // Another user's folder counts too.
    const std::string theirs = MakeFolder("Theirs");
    std::vector<uint8_t> block = area_.Block();
    // Added straight to the block and not to the table: the check goes by what is published,
    // whoever owns it.
    area_.SetBlock(Concat({block, FolderRecord(kOther, Device(theirs))}));

    const std::string outside = Folder() + "\\Other\\a.txt";
    // The check works on paths alone; the files named here are not created. One path inside a
    // secured folder is enough to refuse the whole list.
    EXPECT_FALSE(DropTouchesSecuredFolder(folders_, {outside, Folder() + "\\b.txt"}));
    EXPECT_TRUE(DropTouchesSecuredFolder(folders_, {outside, sec + "\\a.txt"}));
    EXPECT_TRUE(folders_.IsInSecuredFolder(Folder() + "\\SECRET\\a.txt")); // a prefix, no separator needed
    EXPECT_TRUE(folders_.IsInSecuredFolder(theirs + "\\x.doc"));
    EXPECT_FALSE(folders_.IsInSecuredFolder("\\\\server\\share\\Sec\\a.txt"));
    EXPECT_FALSE(folders_.IsInSecuredFolder(""));
    EXPECT_STREQ(kDropInSecuredFolderText,
                 "The dropped files include files in a secured folder. This method of encryption/decryption will "
                 "result in moving files in the secured folder. \r\nPlease right-click and encode/decode, this "
                 "method will not move the files.");

    // An empty area leaves the list as it was.
    area_.SetBlock({});
    folders_.ReloadSecuredFolderList();
    EXPECT_EQ(folders_.SecuredFolders().size(), 3u);
}

TEST_F(SecuredFolders, SwitchesBelongToTheirFirstOwner) {
    area_.SetBlock({});
    EXPECT_EQ(folders_.IsRecycleBinAllowed(), 1);
    EXPECT_EQ(folders_.IsCopyToOtherFoldersBlocked(), 0);
    // An empty area takes no switch: the call returns 0 and writes nothing.
    EXPECT_EQ(folders_.WriteCopyBlockRecord(nullptr, 1), 0);
    EXPECT_TRUE(area_.Block().empty());

    area_.SetBlock(Concat({kSystemRecord, FamilyRecord(42, 43, 44, kOther, Le16(8))}));
    EXPECT_EQ(folders_.WriteCopyBlockRecord(nullptr, 1), 1);
    EXPECT_EQ(folders_.IsCopyToOtherFoldersBlocked(), 1);
    EXPECT_EQ(std::vector<uint8_t>(folders_.SwitchOwner().begin(), folders_.SwitchOwner().end()), kBob);
    EXPECT_EQ(folders_.WriteCopyBlockRecord(nullptr, 0), 1);
    EXPECT_EQ(folders_.IsCopyToOtherFoldersBlocked(), 0);

    // The recycle bin switch is someone else's: it stays theirs.
    EXPECT_EQ(folders_.WriteRecycleBinRecord(nullptr, 0), 0);
    EXPECT_EQ(folders_.IsRecycleBinAllowed(), 0);
    EXPECT_EQ(std::vector<uint8_t>(folders_.SwitchOwner().begin(), folders_.SwitchOwner().end()), kOther);
    // Bob wrote twice and has one record: the second write replaced the first. Turning the block
    // off stores the value 1 and does not remove the record.
    EXPECT_EQ(area_.Block(), Concat({kSystemRecord, FamilyRecord(42, 43, 44, kOther, Le16(8)),
                                     FamilyRecord(39, 40, 41, kBob, Le16(1))}));

    // A key of the wrong size names no owner.
    area_.SetBlock(FamilyRecord(42, 43, 44, std::vector<uint8_t>(kBob.begin(), kBob.begin() + 80), Le16(4)));
    folders_.IsRecycleBinAllowed();
    EXPECT_EQ(std::vector<uint8_t>(folders_.SwitchOwner().begin(), folders_.SwitchOwner().end()), kOther);
}

TEST_F(SecuredFolders, TheUsersSwitchRowIsInsertedOnceAndThenUpdated) {
    // The switches share the table with the folders: their row has the user's key in the path
    // column and the flags as its mode, while folder rows are picked by mode 0. The second save
    // replaces the flags, giving 9 and not 6 | 9 = 15.
    folders_.SaveUserSecurityFlags(db_.get(), 2 | 4);
    EXPECT_EQ(QueryInt("select mode from guarded_folders where path=?;", {kBobKeyHex}), 6);
    folders_.SaveUserSecurityFlags(db_.get(), 1 | 8);
    EXPECT_EQ(QueryInt("select count(*) from guarded_folders;"), 1);
    EXPECT_EQ(QueryInt("select mode from guarded_folders where path=?;", {kBobKeyHex}), 9);

    // Table errors go to the log with mode 4, the statement as their path.
    Exec("drop table guarded_folders;");
    folders_.SaveUserSecurityFlags(db_.get(), 5); // prepared before the drop: the step fails
    // A second connection has no statement prepared before the drop, so the missing table already
    // shows at the prepare.
    RegDb fresh;
    ASSERT_EQ(OpenRegDb(fresh, kRegDbFileName), SQLITE_OK);
    folders_.SaveUserSecurityFlags(fresh.get(), 5); // the prepare fails
    folders_.LoadGuardedFolders(0);
    // The logged statement tells the failures apart: the failed step logs the pattern with %s, the
    // failed prepare the text with the key filled in.
    const std::pair<const char*, std::string> rows[] = {
        {"There is an error in the guarded_folder table.  The setting could not be saved.",
         "select count(*) from guarded_folders where path='%s';"},
        {"The system failed to open the guarded_folder table.  The setting data could not be saved.",
         std::string("select count(*) from guarded_folders where path='") + kBobKeyHex + "';"},
        {"The system failed to open the guarded_folder table.", "select path from guarded_folders where mode=0;"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(QueryInt("select count(*) from log where mode=4 and message=? and path=?;", {row.first, row.second}), 1)
            << row.first;
    }
}

TEST_F(SecuredFolders, TheBackgroundInstancesWorkFolderLiesBesideTheAnnouncedDataFolder) {
    // SYSTEM stands for the background instance, whose work folder is derived from the folder
    // announced in the registry.
    AsUser system("SYSTEM");
    // The last component is swapped for Chromlet, so the first case keeps its parent. Refused with
    // an empty result are a parent that is only the drive root, relative paths, a path with .. in
    // it and a network path.
    struct Case {
        const char* announced;
        const char* work;
    } cases[] = {
        {"C:\\Users\\bob\\AppData\\Local\\ChromletStore", "C:\\Users\\bob\\AppData\\Local\\Chromlet"},
        {"C:\\ChromletStore", ""},
        {"ChromletStore", ""},
        {"data\\ChromletStore", ""},
        {"C:\\Users\\..\\Windows\\ChromletStore", ""},
        {"\\\\server\\share\\ChromletStore", ""},
    };
    for (const Case& c : cases) {
        MachineFolderKey key(c.announced);
        EXPECT_EQ(DecryptedCopyFolder(key.name()), c.work) << c.announced;
    }
    // 3 + 250 + 14 = 267 characters, beyond MAX_PATH, and the work folder beside it would still
    // have 262.
    const std::string longest = "C:\\" + std::string(250, 'x') + "\\ChromletStore";
    MachineFolderKey tooLong(longest.c_str());
    EXPECT_EQ(DecryptedCopyFolder(tooLong.name()), "");

    // Published, the empty work folder leaves both records with the key alone.
    MachineFolderKey root("C:\\ChromletStore");
    folders_.m_regFolderKey = root.name();
    folders_.LoadGuardedFolders(0);
    area_.Drain();
    const std::vector<DecodedRecord> records = DecodeBlock(area_.Block());
    ASSERT_EQ(records.size(), 3u);
    // Four bytes of header and an 86-byte value make 90; a path would add a second child and make
    // the record longer.
    EXPECT_EQ(records[0].value.size() + 4, 90u);
    EXPECT_EQ(records[1].value.size() + 4, 90u);
}
