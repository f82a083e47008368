/*
 * Checks how CChromletOptions turns entries of the settings database into flags, integers, texts,
 * positions and password entries, and back again. TestOptions swaps the outside inputs (session
 * suffix, profile and documents folder) for public members that a test may change between two
 * calls. The fixture's Stored, Store and Exists go round the options object straight to the
 * registry layer or to SQL, so a test can plant malformed text and see the exact stored form.
 * Password entries pass two more steps: the value may be encoded, and the entry name gains the
 * session suffix while "save_pwd_or_key" is 0.
 */
#include "settings/options/chromlet_options.h"

#include "regdb_fixture.h"
#include "settings/registry/registry.h"
#include "settings/secrets/value_cipher.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Accessors over a test data folder, with folders and a session identity the test chooses.
class TestOptions : public CChromletOptions {
public:
    // Counts its calls so that a test can prove the suffix was not even asked for while keys are
    // kept.
    std::string GetSessionSuffix() override {
        ++suffixCalls;
        return suffix;
    }
    // Changing this in the middle of a test plays another logon on the same options object.
    std::string suffix = "SID00001234";
    std::string profile = "C:\\Users\\alice";
    std::string documents = "C:\\Users\\alice\\Documents";
    int suffixCalls = 0;

protected:
    std::string OptionProfileFolder() override { return profile; }
    std::string OptionDocumentsFolder() override { return documents; }
};

// Each test gets a new fixture, so a changed suffix, folder or call count does not reach the next
// test.
class OptionsTest : public SettingsStoreTest {
protected:
    // The result of the read is dropped, so a failed read is not told apart from an empty value;
    // Exists answers that question.
    std::string Stored(const char* section, const std::string& entry) {
        std::string value;
        ReadRegValue(kTestCompany, kTestSoftware, section, entry, value);
        return value;
    }
    // Returns void because ASSERT_TRUE needs it. A failed write leaves this helper only, and the
    // calling test goes on with the failure recorded.
    void Store(const char* section, const std::string& entry, const std::string& value) {
        ASSERT_TRUE(WriteRegValue(kTestCompany, kTestSoftware, section, entry, value));
    }
    bool Exists(const char* section, const std::string& entry) {
        // Section names sit in their own table, so the entry is matched through section_id; the
        // two bound values follow the order of the question marks.
        return QueryInt("select count(*) from entry join section using(section_id) "
                        "where section=? and entry=?;",
                        {section, entry}) > 0;
    }

    TestOptions options;
};

TEST_F(OptionsTest, CompanyAndSoftwareAreTheSuites) {
    EXPECT_EQ(options.Company(), "Kestrovan");
    EXPECT_EQ(options.Software(), "zQK");
}

// Defaults, stored values and malformed stored values of every flag and integer entry.
TEST_F(OptionsTest, FlagsAndIntegersReadTheirDefaultsAndStoredValues) {
    // The literals repeat the section and entry names letter for letter, odd spellings included: a
    // constant changed on its own would no longer find values already stored.
    const struct {
        FlagKey key;
        const char* section;
        const char* entry;
        int32_t missing;
    } flags[] = {
        {kOptAllowOverwriting, "Conv", "allow_overwritting", 0},
        {kOptZipCompression, "Conv", "zip_compression", 1},
        {kOptOriginalTimestamp, "Conv", "original_timestamp", 1},
        {kOptIncludeExtension, "Conv", "include_extension", 1},
        {kOptDeleteOriginalOnEncoding, "Conv", "delete_original_on_encoding", 0},
        {kOptDeleteOrgArchFiles, "Conv", "delete_org_arch_files", 0},
        {kOptDeleteEncFileOnDecoding, "Conv", "delete_enc_file_on_decoding", 1},
        {kOptOpenEncodeFolder, "Conv", "open_encode_folder", 1},
        {kOptOpenDecodeFolder, "Conv", "open_decode_folder", 1},
        {kOptOpenSelfExtractorFolder, "Conv", "open_self_extractor_folder", 1},
        {kOptUpdateUseAutoEncUsb, "Conv", "update_use_auto_enc_usb", 0},
        {kOptWatchedFoldersUpdate, "auto_enc_dir", "update", 0},
        {kOptSavePwdOrKey, "Password", "save_pwd_or_key", 1},
    };
    // Stored text -> what a flag reads (nullptr: the default).
    const struct {
        // The leading decimal number decides, and any number but zero reads as 1. So "7" and "-1"
        // give 1, "1abc" stops after the 1, and "0x1" stops at the x and gives 0. Text without a
        // leading number gives the default, while a number too large for the type still counts as
        // not zero.
        std::string stored;
        const char* flag;
    } texts[] = {{"0", "0"},  {"1", "1"},        {"7", "1"},  {"-1", "1"},     {" 0", "0"},
                 {"0x1", "0"}, {"1abc", "1"},    {"abc", nullptr}, {"", nullptr}, {"99999999999999999999", "1"},
                 {std::string(300, '9'), "1"}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.entry);
        EXPECT_STREQ(f.key.section, f.section);
        EXPECT_STREQ(f.key.entry, f.entry);
        // Has to come before the first Store, since from then on the entry exists and the default
        // for a missing one can't be seen.
        EXPECT_EQ(options.ReadFlag(f.key), f.missing);
        for (const auto& t : texts) {
            Store(f.section, f.entry, t.stored);
            EXPECT_EQ(options.ReadFlag(f.key), t.flag ? std::stoi(t.flag) : f.missing) << '"' << t.stored << '"';
        }
        // Flags are brought to 0 or 1 on writing as well as on reading: 5 is stored as "1".
        options.WriteFlag(f.key, 5);
        EXPECT_EQ(Stored(f.section, f.entry), "1");
        options.WriteFlag(f.key, 0);
        EXPECT_EQ(Stored(f.section, f.entry), "0");
    }

    const struct {
        IntegerKey key;
        const char* section;
        const char* entry;
        int32_t missing;
    } integers[] = {
        {kOptShareable, "Conv", "shareable", 1},
        {kOptLogRetentionDays, "log", "log_retantion_days", 30},
    };
    // Integers keep their value where flags fold it to 0 or 1. " 12days" gives 12, and 99999999999
    // is held at INT32_MAX instead of wrapping round. With number false the text has no digits to
    // read, as in "+", and the entry's own default is expected: 1 for "shareable", 30 for
    // "log_retantion_days".
    const struct {
        const char* stored;
        bool number;
        int32_t value;
    } numbers[] = {{"0", true, 0},         {"2", true, 2},          {"3650", true, 3650},
                   {"-4", true, -4},       {" 12days", true, 12},   {"abc", false, 0},
                   {"", false, 0},         {"+", false, 0},         {"99999999999", true, INT32_MAX},
                   {"-99999999999", true, INT32_MIN}};
    for (const auto& i : integers) {
        SCOPED_TRACE(i.entry);
        EXPECT_STREQ(i.key.section, i.section);
        EXPECT_STREQ(i.key.entry, i.entry);
        EXPECT_EQ(options.ReadInteger(i.key), i.missing);
        for (const auto& n : numbers) {
            Store(i.section, i.entry, n.stored);
            EXPECT_EQ(options.ReadInteger(i.key), n.number ? n.value : i.missing) << '"' << n.stored << '"';
        }
        // A negative number is stored with its sign; no range is applied on writing.
        options.WriteInteger(i.key, -17);
        EXPECT_EQ(Stored(i.section, i.entry), "-17");
    }
}

TEST_F(OptionsTest, NamedFlagAccessorsUseTheirEntries) {
    // Pairs each named getter and setter with the entry it must use, so a getter wired to a
    // neighbour's entry fails here.
    const struct {
        int32_t (CChromletOptions::*get)();
        void (CChromletOptions::*set)(int32_t);
        const char* entry;
        int32_t missing;
    } cases[] = {
        {&CChromletOptions::GetAllowOverwriting, &CChromletOptions::SetAllowOverwriting, "allow_overwritting", 0},
        {&CChromletOptions::GetZipCompression, &CChromletOptions::SetZipCompression, "zip_compression", 1},
        {&CChromletOptions::GetKeepOriginalTimestamp, &CChromletOptions::SetKeepOriginalTimestamp,
         "original_timestamp", 1},
        {&CChromletOptions::GetOpenDecodeFolder, &CChromletOptions::SetOpenDecodeFolder, "open_decode_folder", 1},
        {&CChromletOptions::GetOpenEncodeFolder, &CChromletOptions::SetOpenEncodeFolder, "open_encode_folder", 1},
        {&CChromletOptions::GetShareable, &CChromletOptions::SetShareable, "shareable", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ((options.*c.get)(), c.missing);
        (options.*c.set)(0);
        // For "allow_overwritting" the default is 0 already, so reading 0 back proves nothing;
        // only the stored text shows that the setter wrote.
        EXPECT_EQ(Stored("Conv", c.entry), "0");
        EXPECT_EQ((options.*c.get)(), 0);
    }
    // Nothing in this test has written this entry, so the 1 is its default.
    EXPECT_EQ(options.GetOpenSelfExtractorFolder(), 1);
    // The shareable kind is written as given; the flags are not.
    options.SetShareable(2);
    EXPECT_EQ(options.GetShareable(), 2);
    options.SetZipCompression(2);
    EXPECT_EQ(Stored("Conv", "zip_compression"), "1");
}

TEST_F(OptionsTest, TextEntriesAndTheirDefaults) {
    // The defaults come from three sources: the first three add a subfolder to the documents
    // folder, the two "DialogPath" entries take the profile folder as it is, and the others are
    // fixed texts.
    const struct {
        TextKey key;
        const char* section;
        const char* entry;
        std::string missing;
    } cases[] = {
        {kOptEncodedFilePath, "Conv", "encoded_file_path", "C:\\Users\\alice\\Documents\\Encrypted Files"},
        {kOptDecodedFilePath, "Conv", "decoded_file_path", "C:\\Users\\alice\\Documents\\Decrypted Files"},
        {kOptSelfExtractorPath, "Conv", "self_extractor_path", "C:\\Users\\alice\\Documents\\Self Extractors"},
        {kOptWatchingDir, "auto_enc_dir", "watching_dir", ""},
        {kOptBrowserInit, "auto_enc_dir", "browser_init", ""},
        {kOptApplicationPath, "Positions", "ApplicationPath", ""},
        {kOptInitialPosition, "Positions", "initial", "100,100"},
        {kOptSrcDoc, "DialogPath", "SrcDoc", "C:\\Users\\alice"},
        {kOptMarvane, "DialogPath", "Marvane", "C:\\Users\\alice"},
    };
    // 2003 characters, far beyond MAX_PATH, so a fixed path buffer on the way in or out would cut
    // it.
    const std::string longPath = "C:\\" + std::string(2000, 'p');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_STREQ(c.key.section, c.section);
        EXPECT_STREQ(c.key.entry, c.entry);
        EXPECT_EQ(options.ReadText(c.key), c.missing);
        // The apostrophe would end a text literal if the value were pasted into an SQL statement
        // unquoted.
        options.WriteText(c.key, "D:\\Kept d'ici");
        EXPECT_EQ(options.ReadText(c.key), "D:\\Kept d'ici");
        // An over-long value comes back whole; an empty one removes the value: the default again.
        options.WriteText(c.key, longPath);
        EXPECT_EQ(options.ReadText(c.key), longPath);
        options.WriteText(c.key, "");
        EXPECT_EQ(options.ReadText(c.key), c.missing);
    }
    // Without a documents folder each default folder is the empty text.
    options.documents.clear();
    // The subfolder must not be added to an empty base: "\Encrypted Files" would point at the root
    // of the current drive.
    EXPECT_EQ(options.ReadText(kOptEncodedFilePath), "");
    EXPECT_EQ(options.ReadText(kOptSelfExtractorPath), "");
}

TEST_F(OptionsTest, SystemStartTimeDefaultsToTodayAtMidnight) {
    const std::string text = options.ReadText(kOptSystemStartTime);
    // Ten characters of date, a space and eight of time make 19. This is an ASSERT because the
    // substr and the index reads below need that length.
    ASSERT_EQ(text.size(), 19u) << text;
    EXPECT_EQ(text.substr(10), " 00:00:00");
    EXPECT_EQ(text, TodayMidnightText());
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[7], '-');
}

// Walks down the whole chain for the search folder: "Marvane", then "SrcDoc", then the profile
// folder, then the data folder. GetSrcDocFolder enters the same chain one step later, at "SrcDoc".
TEST_F(OptionsTest, DialogFoldersFallBackInTurn) {
    // Neither "Marvane" nor "SrcDoc": the profile folder; without one, the data folder.
    EXPECT_EQ(options.GetTextSearchFolder(), "C:\\Users\\alice");
    options.profile.clear();
    EXPECT_EQ(options.GetSrcDocFolder(), Folder());
    EXPECT_EQ(options.GetTextSearchFolder(), Folder());
    // With "Marvane" still missing, this one entry moves both getters.
    Store("DialogPath", "SrcDoc", "E:\\Docs");
    EXPECT_EQ(options.GetSrcDocFolder(), "E:\\Docs");
    EXPECT_EQ(options.GetTextSearchFolder(), "E:\\Docs");
    options.SetTextSearchFolder("F:\\Searched");
    EXPECT_EQ(Stored("DialogPath", "Marvane"), "F:\\Searched");
    EXPECT_EQ(options.GetTextSearchFolder(), "F:\\Searched");
    // Writing the search folder leaves "SrcDoc" alone; the fallback goes one way only.
    EXPECT_EQ(options.GetSrcDocFolder(), "E:\\Docs");
}

TEST_F(OptionsTest, InitialPositionIsTwoNumbersOrTheDefault) {
    EXPECT_EQ(options.GetInitialPosition().x, 100);
    EXPECT_EQ(options.GetInitialPosition().y, 100);
    // Both numbers must be there or both defaults are used: "5," gives 100,100 and not 5,100.
    // Spaces are skipped before a number but not before the comma, so " 5, 6" reads as 5 and 6
    // while "5 ,6" is refused. Text after the second number is ignored, and a number that is too
    // large is held at INT32_MAX.
    const struct {
        const char* stored;
        int32_t x, y;
    } cases[] = {{"40,30", 40, 30},   {"-20,7", -20, 7},  {" 5, 6", 5, 6},  {"12,34abc", 12, 34},
                 {"abc", 100, 100}, {"5", 100, 100},    {"5;6", 100, 100}, {"5 ,6", 100, 100},
                 {"5,", 100, 100},  {",5", 100, 100},   {"99999999999,1", INT32_MAX, 1}};
    for (const auto& c : cases) {
        Store("Positions", "initial", c.stored);
        const OptionPoint p = options.GetInitialPosition();
        EXPECT_EQ(p.x, c.x) << c.stored;
        EXPECT_EQ(p.y, c.y) << c.stored;
    }
    options.SetInitialPosition(-3, 250);
    EXPECT_EQ(Stored("Positions", "initial"), "-3,250");
}

// 64 lowercase hexadecimal characters, the one form in which the password getters accept a digest.
const std::string kDigest = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";

TEST_F(OptionsTest, KeyEntriesArePlainWhileKeysAreKept) {
    // "save_pwd_or_key" missing counts as 1: plain names.
    options.SetSavedPassword2(kDigest);
    options.SetSavedPasswordLength2(8);
    options.SetPasswordKind2(0);
    // Three setters have run by now, and none of them needed the session identity.
    EXPECT_EQ(options.suffixCalls, 0);
    EXPECT_EQ(Stored("Password", "hs2"), EncodeSettingValue(kDigest));
    // Two stored characters stand for one byte, so 64 bytes give 128 with nothing added. The
    // single "8" gives 32, which is 16 bytes: short text is filled up to 16.
    EXPECT_EQ(Stored("Password", "hs2").size(), 128u);
    EXPECT_EQ(Stored("Password", "len2"), EncodeSettingValue("8"));
    EXPECT_EQ(Stored("Password", "len2").size(), 32u);
    EXPECT_EQ(Stored("Password", "kind2"), "0"); // the kind is stored plain
    EXPECT_EQ(options.GetSavedPassword2(), kDigest);
    EXPECT_EQ(options.GetSavedPasswordLength2(), 8);
    // The names are recorded even though no suffix was used.
    EXPECT_EQ(options.SessionKeyEntryNames, (std::set<std::string>{"hs2", "len2", "kind2"}));
    // The other key set is apart.
    EXPECT_EQ(options.GetSavedPassword(), "");
    EXPECT_EQ(options.GetSavedPasswordLength(), 0);
}

TEST_F(OptionsTest, KeyEntriesCarryTheSessionIdentityWhileKeysAreNotKept) {
    Store("Password", "save_pwd_or_key", "0");
    Store("Password", "hs2", EncodeSettingValue(std::string(64, 'a'))); // a kept password, ignored
    options.SetSavedPassword2(kDigest);
    options.SetSavedPasswordLength2(8);
    options.SetPasswordKind2(1);
    // The suffix goes straight after the entry name with no separator; the section stays the same.
    EXPECT_EQ(Stored("Password", "hs2SID00001234"), EncodeSettingValue(kDigest));
    EXPECT_EQ(Stored("Password", "len2SID00001234"), EncodeSettingValue("8"));
    EXPECT_EQ(Stored("Password", "kind2SID00001234"), "1");
    // The kept password is untouched: the setters above wrote beside it, not over it.
    EXPECT_EQ(Stored("Password", "hs2"), EncodeSettingValue(std::string(64, 'a')));
    EXPECT_EQ(options.GetSavedPassword2(), kDigest);
    EXPECT_EQ(options.GetSavedPasswordLength2(), 8);
    // The set holds the names without the suffix, the same three as when keys are kept.
    EXPECT_EQ(options.SessionKeyEntryNames, (std::set<std::string>{"hs2", "len2", "kind2"}));

    // Another logon's identity finds none of them; keeping keys again finds the plain ones.
    options.suffix = "SID00000042";
    EXPECT_EQ(options.GetSavedPassword2(), "");
    EXPECT_EQ(options.GetSavedPasswordLength2(), 0);
    // The flag takes effect at the next call. The same object goes back to the plain names and
    // finds the 64 letters 'a' planted at the start.
    Store("Password", "save_pwd_or_key", "1");
    EXPECT_EQ(options.GetSavedPassword2(), std::string(64, 'a'));
}

TEST_F(OptionsTest, EveryKeyEntryFollowsTheNamingRule) {
    Store("Password", "save_pwd_or_key", "0");
    options.SetSavedPassword(kDigest);
    options.SetSavedPassword2(kDigest);
    options.SetSavedPasswordLength(11);
    options.SetSavedPasswordLength2(12);
    options.SetPasswordKind(1);
    options.SetPasswordKind2(0);
    options.SetKeyImagePath("C:\\k\\one.bmp");
    options.SetKeyImagePath2("C:\\k\\two.bmp");
    // The setter is given the path of an image and stores its folder, which is why "C:\k" is
    // expected further down.
    options.SetRefImageFolder("C:\\k\\one.bmp");
    options.SetRefImageFolder2("C:\\k2\\two.bmp");
    EXPECT_EQ(options.SessionKeyEntryNames.size(), 10u);
    // A new row in kKeyEntries needs its setter called above and the count of 10 raised, or this
    // test fails.
    for (const KeyEntry* key : kKeyEntries) {
        SCOPED_TRACE(key->entry);
        EXPECT_TRUE(options.SessionKeyEntryNames.count(key->entry));
        EXPECT_TRUE(Exists(key->section, std::string(key->entry) + "SID00001234"));
        // A row under the plain name would be found by a session that has "save_pwd_or_key" at 1.
        EXPECT_FALSE(Exists(key->section, key->entry));
    }
    EXPECT_EQ(options.GetSavedPassword(), kDigest);
    EXPECT_EQ(options.GetSavedPasswordLength(), 11);
    EXPECT_EQ(options.GetSavedPasswordLength2(), 12);
    EXPECT_EQ(options.GetKeyImagePath(), "C:\\k\\one.bmp");
    EXPECT_EQ(options.GetKeyImagePath2(), "C:\\k\\two.bmp");
    // ReadKeyEntry hands out plain text for both kinds of entry: the kind, which is stored as it
    // is, and the folder, which is stored encoded.
    EXPECT_EQ(options.ReadKeyEntry(kKeyKind), "1");
    EXPECT_EQ(options.ReadKeyEntry(kKeyRefImage), "C:\\k");
    EXPECT_EQ(Stored("DialogPath", "RefImage2SID00001234"), EncodeSettingValue("C:\\k2"));
    // The suffix is asked at every call: a new identity moves every name.
    EXPECT_EQ(options.KeyEntryName(kKeyLen2), "len2SID00001234");
    options.suffix = "SID00007FFF";
    EXPECT_EQ(options.KeyEntryName(kKeyLen2), "len2SID00007FFF");
}

TEST_F(OptionsTest, ExitCleanUpCoversEveryKeyEntryName) {
    // Also the names this run never wrote: the General page moves key entries unrecorded.
    const std::set<std::string> all = {"hs",  "len",  "kind",  "KeyImagePath",  "RefImage",
                                       "hs2", "len2", "kind2", "KeyImagePath2", "RefImage2"};
    EXPECT_EQ(options.SessionEntryPrefixes(), all);
    // Recording one name must not narrow the answer to the names used in this run.
    options.SetPasswordKind2(1);
    EXPECT_EQ(options.SessionEntryPrefixes(), all);
}

TEST_F(OptionsTest, StoredLengthsReadAsTruncatedNumbers) {
    // Lengths are parsed as decimal fractions with an exponent and then cut to a whole number:
    // "12.9" gives 12 and "1e3" gives 1000, where the integer entries would stop at the first
    // character that is no digit. Text without a number gives 0, and a large one is held at
    // INT32_MAX.
    const struct {
        const char* plain;
        int32_t length;
    } cases[] = {{"8", 8}, {"12.9", 12}, {"-3", -3}, {"1e3", 1000}, {"abc", 0},
                 {"", 0},  {" 7", 7},    {"99999999999", INT32_MAX}};
    for (const auto& c : cases) {
        Store("Password", "len", EncodeSettingValue(c.plain));
        EXPECT_EQ(options.GetSavedPasswordLength(), c.length) << c.plain;
    }
}

TEST_F(OptionsTest, PasswordDigestsReadOnlyInTheirOneForm) {
    // The near misses differ from a digest in one point each: one character short, one too many,
    // capital letters, or a last character 'g'.
    const struct {
        std::string plain;
        bool accepted;
    } cases[] = {
        {kDigest, true},
        {std::string(64, 'f'), true},
        {std::string(63, 'a'), false},
        {std::string(65, 'a'), false},
        {"5E884898DA28047151D0E56F8DC6292773603D0D6AABBDD62A11EF721D1542D8", false},
        {"5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542dg", false},
        {"password", false},
    };
    for (const auto& c : cases) {
        // Stored in the proper encoding, so it is the form of the decoded text that gets refused,
        // not the decoding.
        Store("Password", "hs", EncodeSettingValue(c.plain));
        EXPECT_EQ(options.GetSavedPassword(), c.accepted ? c.plain : "") << c.plain;
    }
    // Written under another installation secret: 64 stray bytes, never taken as a digest.
    const InstallationSecret other = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Store("Password", "hs2", EncodeSettingValue(other, kDigest));
    // The length is right here, so only the check of the characters can refuse it.
    EXPECT_EQ(options.GetSavedPassword2(), "");
    // Not hexadecimal at all.
    Store("Password", "hs2", std::string(128, 'q'));
    // 128 characters is the stored length of a real digest, so length alone would not give this
    // value away.
    EXPECT_EQ(options.GetSavedPassword2(), "");
}

TEST_F(OptionsTest, ReferenceImageFolderKeepsTheTextBeforeTheLastBackslash) {
    // In the long case the last backslash stands at index 603. The cut keeps "C:\" and 516
    // letters, so the search finds the backslash at index 2 and "C:" remains. A path that ends in
    // a backslash loses just that one.
    const struct {
        std::string path;
        std::string folder;
    } cases[] = {
        {"C:\\k\\img.bmp", "C:\\k"},
        {"C:\\a\\b\\", "C:\\a\\b"},
        {"\\img.bmp", ""},
        {"img.bmp", ""}, // no folder: nothing stored
        {"C:\\" + std::string(600, 'd') + "\\img.bmp", "C:"},  // cut at 519 bytes before the search
    };
    for (const auto& c : cases) {
        options.SetRefImageFolder2(c.path);
        // The cases share one entry, so "\img.bmp" coming after "C:\a\b\" also shows that an empty
        // folder replaces the earlier one.
        EXPECT_EQ(options.ReadKeyEntry(kKeyRefImage2), c.folder) << c.path;
        EXPECT_EQ(Stored("DialogPath", "RefImage2"), EncodeSettingValue(c.folder)) << c.path;
    }
}

TEST_F(OptionsTest, NoDatabaseGivesDefaults) {
    RemoveTree(Folder() + "/reg.db");
    // SQLite can't create a file in a folder that does not exist, so the write further down fails
    // as well as the reads.
    source_.Set(Folder() + "/missing");
    EXPECT_EQ(options.GetZipCompression(), 1);
    EXPECT_EQ(options.GetShareable(), 1);
    EXPECT_EQ(options.ReadInteger(kOptLogRetentionDays), 30);
    EXPECT_EQ(options.GetSavedPassword2(), "");
    EXPECT_EQ(options.GetSavedPasswordLength2(), 0);
    EXPECT_EQ(options.GetInitialPosition().x, 100);
    options.SetSavedPassword2(kDigest); // not reported
    // The digest just set is not found, so the object keeps no copy of a value it could not store.
    EXPECT_EQ(options.GetSavedPassword2(), "");
}

} // namespace
