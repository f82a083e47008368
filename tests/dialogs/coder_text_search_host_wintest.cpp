// The text search's host in sevrik: the coder's key, the stored search folder, and a restore that
// decrypts through the coder into the decrypted-files folder after the opened-copy pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/application/components.h"
#include "app/text_search/coder_text_search_host.h"
#include "coder_fixture.h"
#include "settings/options/chromlet_options.h"

namespace coder_test {
namespace {

class Options : public CChromletOptions {
public:
    std::string GetSessionSuffix() override { return "SID0001"; }

protected:
    std::string OptionProfileFolder() override { return "C:\\Users\\alice"; }
    std::string OptionDocumentsFolder() override { return "C:\\Users\\alice\\Documents"; }
};

class CountingCopies : public IOpenedCopies {
public:
    std::string WorkFolder() override { return ""; }
    bool AnyCopyOpen() override { return false; }
    void SyncAndCleanUp() override { ++passes; }
    CopyAtExit ReencryptIfChanged(const std::string&) override { return CopyAtExit::Delete; }
    void OpenRequestedFile(const std::string&) override {}
    void Stop() override {}
    void FreeTrackingRecords() override {}
    int passes = 0;
};

class CoderTextSearchHost : public CoderTest {
protected:
    void SetUp() override {
        CoderTest::SetUp();
        decrypted_ = MakeTempFolder("decrypted");
        TextSearchWindowFacts facts;
        facts.interactive = true;
        facts.decryptedFolder = decrypted_;
        facts.openedCopies = &copies_;
        host_ = std::make_unique<CCoderTextSearchHost>(*coder_, options_, facts);
    }
    void TearDown() override {
        host_.reset();
        RemoveTree(decrypted_);
        CoderTest::TearDown();
    }

    std::string decrypted_;
    Options options_;
    CountingCopies copies_;
    std::unique_ptr<CCoderTextSearchHost> host_;
};

TEST_F(CoderTextSearchHost, KeyAndSearchFolder) {
    auto key = std::make_unique<KeyMaterial>();
    EXPECT_TRUE(host_->IsKeyEmpty());
    host_->CopyKey(*key);
    EXPECT_EQ(key->KeyTable, KeyMaterial().KeyTable);

    ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    EXPECT_FALSE(host_->IsKeyEmpty());
    auto loaded = std::make_unique<KeyMaterial>();
    coder_->Codec().CopyKeyMaterial(*loaded);
    host_->CopyKey(*key);
    EXPECT_EQ(key->KeyTable, loaded->KeyTable);

    host_->SetTextSearchFolder("E:\\Searched");
    EXPECT_EQ(host_->GetTextSearchFolder(), "E:\\Searched");
    EXPECT_TRUE(host_->IsInteractive());
    EXPECT_EQ(host_->DecryptedFilesFolder(), decrypted_);
}

// A container listed as REPORT.WLK is decrypted into the decrypted-files folder, whatever the
// coder's output folder held before; a container that does not decrypt gives false.
TEST_F(CoderTextSearchHost, RestoreDecryptsIntoTheDecryptedFilesFolder) {
    ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    const std::string source = Write("report.txt", "the restored text");
    ASSERT_EQ(coder_->EncryptOneFile(source, 0, 1, 0, 0, ""), 0);
    DeleteFileA(source.c_str());
    const std::string container = Path("REPORT.WLK");
    ASSERT_TRUE(MoveFileA(coder_->GetLastOutputPath().c_str(), container.c_str()));
    coder_->m_outputFolder = Path("stale-output");

    EXPECT_TRUE(host_->RestoreContainer(container));
    EXPECT_EQ(coder_->m_currentFile, container);
    EXPECT_EQ(coder_->m_outputFolder, decrypted_);
    EXPECT_EQ(copies_.passes, 1);
    EXPECT_EQ(ReadFileBytes(decrypted_ + "\\report.txt"), "the restored text");

    const std::string broken = Write("broken.wlk", "not a container");
    EXPECT_FALSE(host_->RestoreContainer(broken));
    EXPECT_EQ(copies_.passes, 2);
}

}  // namespace
}  // namespace coder_test
