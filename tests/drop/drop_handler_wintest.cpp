// The drop handler on the window's side: what a drop may not touch, the self-extractor name, the
// count of builds, and drops running side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/drop/drop_handler.h"
#include "drop_fixture.h"
#include "settings/secured/guarded_folder_mgr.h"

namespace drop_test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr DWORD kWorkersMs = 60000;

// Runs a real handler against the fixture's fake site. Drop waits for the workers before it
// returns, so a test can read the site and the folders without racing them; tests that need to
// look in between, or to overlap drops, call AcceptDrop themselves.
class DropHandler : public DropTest {
protected:
    void SetUp() override {
        DropTest::SetUp();
        // The base class has already made a site, but only Fresh points `shared` at one.
        Fresh();
        // Ordinary containers take the key in place.
        ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    }
    void TearDown() override {
        // The workers use the site, the coder and the folders, so they are stopped before the base
        // class tears down.
        handler.Stop();
        DropTest::TearDown();
    }
    void Fresh() {
        NewSite();
        // The empty deleter leaves ownership with `site`; a normal one would delete the site
        // twice. Until this line runs, `shared` still points at the site NewSite destroyed, so
        // Fresh may only be called with no worker running.
        shared = std::shared_ptr<FakeDropSite>(site.get(), [](FakeDropSite*) {});
    }
    bool Drop(const Names& names) {
        const bool started = handler.AcceptDrop(shared, names);
        EXPECT_TRUE(handler.WaitForWorkers(kWorkersMs));
        return started;
    }

    std::shared_ptr<FakeDropSite> shared;
    CDropHandler handler{nullptr};
};

TEST_F(DropHandler, RefusedDropsProcessNothing) {
    const std::string plain = Put("src\\a.txt", "a");
    const std::string inside = Put("src\\Guarded\\b.txt", "b");
    const std::string container = PutContainer("src\\c.txt.wlk", "c", 0);
    const std::string missing = Path("missing");
    // Each case has one thing wrong. The folder cases mix a container, bound for the decoded
    // folder, with a plain file, bound for the encoded one, so a bad folder for one kind must hold
    // back the other as well.
    const struct {
        const char* what;
        Names names;
        std::string decryptedFolder, encryptedFolder;
        std::string box;
    } cases[] = {
        // One file in a secured folder refuses the whole drop, also when it came in a folder.
        {"secured", {plain, src + "\\Guarded"}, dec, enc, kDropInSecuredFolderText},
        {"decoded folder", {container, plain}, missing, enc, kDecodedFolderInvalidText + missing},
        {"encoded folder", {container, plain}, dec, missing, kEncodedFolderInvalidText + missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new site per case starts with no boxes or progress, so the count of one box below
        // belongs to this case alone.
        Fresh();
        site->securedFiles = {inside};
        site->decryptedFolder = c.decryptedFolder;
        site->encryptedFolder = c.encryptedFolder;
        EXPECT_FALSE(Drop(c.names));
        ASSERT_EQ(site->Boxes().size(), 1u);
        EXPECT_EQ(site->Boxes()[0].text, c.box);
        EXPECT_EQ(site->Boxes()[0].caption, ""); // the framework's box
        EXPECT_EQ(site->Boxes()[0].type, static_cast<UINT>(MB_ICONERROR));
        EXPECT_TRUE(Tree(enc).empty());
        EXPECT_TRUE(Tree(dec).empty());
        EXPECT_TRUE(site->Progress().empty());
    }
}

TEST_F(DropHandler, SelfExtractorNameRefusals) {
    const std::string plain = Put("src\\a.txt", "a");
    const struct {
        const char* what;
        int32_t builds;
        // The dialog's result: -1 is what the Windows dialog functions return when no dialog could
        // be created, and it is refused as quietly as a cancel.
        INT_PTR result;
        const char* name;
        const char* box; // null: no box
        UINT type;
    } cases[] = {
        {"build running", 1, IDOK, "pack", kSelfExtractorBusyText, MB_ICONINFORMATION},
        {"cancelled", 0, IDCANCEL, "pack", nullptr, 0},
        {"no dialog", 0, -1, "pack", nullptr, 0},
        {"empty", 0, IDOK, "", kSelfExtractorNameMissingText, MB_ICONQUESTION},
        {"slash", 0, IDOK, "a/b", kSelfExtractorNameInvalidText, MB_ICONINFORMATION},
        {"quote", 0, IDOK, "a\"b", kSelfExtractorNameInvalidText, MB_ICONINFORMATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        // An action of 2 makes the drop a self-extractor build, the kind that needs a name.
        site->shareable = 2;
        site->builds = c.builds;
        site->nameResult = c.result;
        site->typedName = c.name;
        EXPECT_FALSE(Drop({plain}));
        // A running build refuses the drop before the name is asked, so that case expects 0
        // questions and the others 1.
        EXPECT_EQ(site->namesAsked, c.builds > 0 ? 0 : 1);
        if (c.box == nullptr) {
            EXPECT_TRUE(site->Boxes().empty());
        } else {
            ASSERT_EQ(site->Boxes().size(), 1u);
            EXPECT_EQ(site->Boxes()[0].text, c.box);
            EXPECT_EQ(site->Boxes()[0].caption, "error");
            EXPECT_EQ(site->Boxes()[0].type, c.type);
        }
        EXPECT_TRUE(site->Calls().empty()); // no name stored, no build begun
        // A refusal neither adds to the count nor releases another build's share: 1 stays 1 and 0
        // stays 0.
        EXPECT_EQ(site->builds.load(), c.builds);
    }
    EXPECT_EQ(std::string(kSelfExtractorNameInvalidText),
              "A file name cannot contain any of the following characters.\r\n\\ / : * ? \" < > | ");
}

TEST_F(DropHandler, AnAcceptedSelfExtractorDropStoresTheNameAndCountsItsBuild) {
    fs::create_directories(src + "\\Empty");
    site->shareable = 2;
    site->typedName = "holiday";
    // AcceptDrop is called directly because Drop would return only after the workers ended, when
    // the count is back at 0.
    EXPECT_TRUE(handler.AcceptDrop(shared, {src + "\\Empty"}));
    // The build counts from the moment the drop is accepted.
    const int32_t during = site->builds.load();
    EXPECT_TRUE(handler.WaitForWorkers(kWorkersMs));
    EXPECT_EQ(during, 1);
    // An empty folder: the name is asked and stored, and nothing is built.
    EXPECT_EQ(site->Calls(), (Names{"table", "name:holiday", "table", "path:" + sfx, "finish:none"}));
    EXPECT_EQ(site->builds.load(), 0);
    EXPECT_TRUE(Tree(sfx).empty());
}

TEST_F(DropHandler, WhileABuildRunsAnOrdinaryDropIsStillAccepted) {
    const std::string plain = Put("src\\a.txt", "a");
    site->builds = 1;
    site->shareable = 1;
    EXPECT_TRUE(Drop({plain}));
    // An encoded file keeps its whole name and gains the extension, a.txt becoming a.txt.xnk.
    EXPECT_EQ(Tree(enc), (Names{"a.txt.xnk"}));
    EXPECT_EQ(site->builds.load(), 1); // the running build's count is not the ordinary drop's
    EXPECT_TRUE(site->Boxes().empty());
}

TEST_F(DropHandler, AfterAStopTheWindowTakesDropsAgain) {
    // The shutdown routine stops the workers; a window it keeps open still takes drops.
    handler.Stop();
    // TearDown calls Stop once more after this drop, so Stop has to work repeatedly and with drops
    // in between.
    EXPECT_TRUE(Drop({Put("src\\a.txt", "a")}));
    EXPECT_EQ(Tree(enc), (Names{"a.txt.xnk"}));
}

TEST_F(DropHandler, AnEmptyFolderDropDoesNothingAndOpensNothing) {
    fs::create_directories(src + "\\Empty");
    // Both options are switched on so that an empty Explored list shows that nothing was opened,
    // not merely that opening was off.
    site->settings.openDecodeFolder = 1;
    site->settings.openEncodeFolder = 1;
    // The drop still counts as accepted, though neither name yields a file to work on.
    EXPECT_TRUE(Drop({src + "\\Empty", Path("gone.txt")})); // a name that cannot be read is skipped
    EXPECT_TRUE(site->Explored().empty());
    EXPECT_TRUE(site->Boxes().empty());
    EXPECT_TRUE(site->Progress().empty());
}

TEST_F(DropHandler, OrdinaryDropsRunSideBySideOnOneCoder) {
    // A stored action of 3 counts as 1: shareable containers.
    site->shareable = 3;
    Names first, second;
    for (int i = 0; i < 6; ++i) {
        // Each file has its own Pattern arguments, 20000 to 20005 with 0 to 5 here and 30000 to
        // 30005 with 100 to 105 below, so content mixed up between two workers would fail the
        // comparison.
        first.push_back(Put("src\\one\\a" + std::to_string(i) + ".bin", coder_test::Pattern(20000 + i, i)));
        second.push_back(Put("src\\two\\b" + std::to_string(i) + ".bin", coder_test::Pattern(30000 + i, 100 + i)));
    }
    // Made before the first drop, because PutContainer loads a key into the coder that the workers
    // share.
    PutContainer("src\\three\\c.txt.wlk", "container bytes", 0);
    // Three AcceptDrop calls without a wait let the workers overlap; Drop would run them one after
    // another.
    EXPECT_TRUE(handler.AcceptDrop(shared, {src + "\\one"}));
    EXPECT_TRUE(handler.AcceptDrop(shared, second));
    EXPECT_TRUE(handler.AcceptDrop(shared, {src + "\\three"}));
    EXPECT_TRUE(handler.WaitForWorkers(kWorkersMs));

    for (int i = 0; i < 6; ++i) {
        // A dropped folder keeps its own name in the output, hence "one\\a0.bin.xnk", while files
        // dropped singly land directly in the folder, as "b0.bin.xnk". Plain uses the coder too,
        // so it runs after the wait.
        EXPECT_EQ(Plain(enc + "\\one\\a" + std::to_string(i) + ".bin.xnk"), coder_test::Pattern(20000 + i, i)) << i;
        EXPECT_EQ(Plain(enc + "\\b" + std::to_string(i) + ".bin.xnk"), coder_test::Pattern(30000 + i, 100 + i)) << i;
    }
    EXPECT_EQ(Tree(dec), (Names{"three\\c.txt"}));
    // Progress and updates go by drop, not by file: 6 + 6 + 1 = 13 files give 3 of each.
    EXPECT_EQ(site->Progress().size(), 3u);
    EXPECT_TRUE(Logs().empty());
    EXPECT_EQ(site->updates, 3);
}

} // namespace
} // namespace drop_test
