// The machine value "InstallationSecret" changes every stored form. These cases write the value
// in the prefix's registry, so their program runs alone (no other test may encode meanwhile).
#include "settings/secrets/value_cipher.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "a" under the built-in secret, and under 000102...0f.
constexpr char kDefaultFormOfA[] = "83e63afdaa337f2d95bcc84327b4195c";
constexpr char kOtherFormOfA[] = "9bca8ceb356fa91063831db6aac8c145";

const std::vector<uint8_t> kOtherSecret = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                           0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

// Holds the machine key open in one registry view and removes the value (and a key it created)
// when the test ends, whatever the outcome.
class MachineValue {
public:
    explicit MachineValue(REGSAM view) : view_(view) {
        DWORD disposition = 0;
        status_ = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kInstallationSecretKey, 0, nullptr, 0,
                                  KEY_SET_VALUE | view, nullptr, &key_, &disposition);
        created_ = disposition == REG_CREATED_NEW_KEY;
    }
    ~MachineValue() {
        if (status_ != ERROR_SUCCESS) return;
        RegDeleteValueA(key_, kInstallationSecretValue);
        RegCloseKey(key_);
        if (created_) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kInstallationSecretKey, view_, 0);
    }
    bool ok() const { return status_ == ERROR_SUCCESS; }
    bool Set(DWORD type, const std::vector<uint8_t>& bytes) {
        return RegSetValueExA(key_, kInstallationSecretValue, 0, type, bytes.data(),
                              static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
    }

private:
    REGSAM view_;
    HKEY key_ = nullptr;
    LSTATUS status_ = ERROR_INVALID_HANDLE;
    bool created_ = false;
};

TEST(InstallationSecretMachineValue, AbsentValueKeepsTheBuiltInSecret) {
    EXPECT_EQ(EncodeSettingValue("a"), kDefaultFormOfA);
}

TEST(InstallationSecretMachineValue, SixteenBinaryBytesReplaceTheSecret) {
    MachineValue value(KEY_WOW64_32KEY);
    ASSERT_TRUE(value.ok());
    ASSERT_TRUE(value.Set(REG_BINARY, kOtherSecret));
    EXPECT_EQ(EncodeSettingValue("a"), kOtherFormOfA);
    EXPECT_EQ(DecodeSettingValue(kOtherFormOfA), "a");
    // A value written under the built-in secret no longer reads back.
    EXPECT_NE(DecodeSettingValue(kDefaultFormOfA), "a");
}

TEST(InstallationSecretMachineValue, UnusableValuesFallBackToTheBuiltInSecret) {
    MachineValue value(KEY_WOW64_32KEY);
    ASSERT_TRUE(value.ok());
    std::vector<uint8_t> seventeen = kOtherSecret;
    seventeen.push_back(0x10);
    const std::vector<uint8_t> fifteen(kOtherSecret.begin(), kOtherSecret.end() - 1);
    const std::string sixteenChars = "0123456789abcdef";
    const struct {
        const char* name;
        DWORD type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"15 bytes", REG_BINARY, fifteen},
        {"17 bytes", REG_BINARY, seventeen},
        {"empty", REG_BINARY, {}},
        {"16 bytes of text", REG_SZ, std::vector<uint8_t>(sixteenChars.begin(), sixteenChars.end())},
        {"a number", REG_QWORD, std::vector<uint8_t>(kOtherSecret.begin(), kOtherSecret.begin() + 8)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(value.Set(c.type, c.bytes)) << c.name;
        EXPECT_EQ(EncodeSettingValue("a"), kDefaultFormOfA) << c.name;
    }
}

TEST(InstallationSecretMachineValue, OnlyThe32BitViewCounts) {
    // Written in the 64-bit view only, the value is not the one a 32-bit build would see.
    MachineValue value(KEY_WOW64_64KEY);
    ASSERT_TRUE(value.ok());
    ASSERT_TRUE(value.Set(REG_BINARY, kOtherSecret));
    EXPECT_EQ(EncodeSettingValue("a"), kDefaultFormOfA);
}

} // namespace
