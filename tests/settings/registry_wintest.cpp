#include "regdb_fixture.h"

#include "settings/registry/registry.h"

#include <windows.h>

// Runs in the Western code page (1252): its accented letters are single bytes there.
using RegistryWestern = SettingsStoreTest;

TEST_F(RegistryWestern, AnsiTextIsStoredAsUtf8) {
    ASSERT_EQ(GetACP(), 1252u);
    const std::string value = "C:\\Donn\xE9" "es d'\xE9t\xE9"; // "Données d'été"
    ASSERT_TRUE(WriteRegValue(kTestCompany, kTestSoftware, "R\xE9glages", "Dossier", value));
    std::string read;
    ASSERT_TRUE(ReadRegValue(kTestCompany, kTestSoftware, "R\xE9glages", "Dossier", read));
    EXPECT_EQ(read, value);
    EXPECT_EQ(QueryText("select value from value;"), "C:\\Donn\xC3\xA9" "es d'\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(QueryText("select section from section;"), "R\xC3\xA9glages");
}
