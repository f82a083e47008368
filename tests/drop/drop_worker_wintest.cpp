// The drop worker run as a plain function over a batch: output trees, decryption, skipped files,
// self-extractor builds, progress, removal of emptied sources and the folders opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/coder/coder_result.h"
#include "app/drop/collect_dropped_folder.h"
#include "app/drop/drop_worker.h"
#include "drop_fixture.h"

namespace drop_test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const char kTableFailedText[] = "The system failed to create the selfextractor table.";

class DropWorker : public DropTest {
protected:
    // A batch as the handler makes it: the files dropped by themselves, then the folders walked.
    std::unique_ptr<CDropBatch> Batch(const Names& files, const Names& folders, int32_t shareable) {
        auto batch = std::make_unique<CDropBatch>();
        for (const std::string& path : files) {
            CDroppedFile file;
            file.path = path;
            file.folder = fs::path(path).parent_path().string() + "\\";
            batch->files.push_back(file);
        }
        for (const std::string& folder : folders) EXPECT_EQ(CollectDroppedFolder(folder, folder, "", *batch), 1);
        for (const CDroppedFile& file : batch->files) {
            if (coder_->IsEncryptedFile(file.path)) ++batch->containers;
            else ++batch->others;
        }
        batch->share = shareable == 0 ? 0 : 1;
        batch->selfExtractor = shareable == 2 ? 1 : 0;
        batch->interactive = 1;
        batch->decryptedFolder = dec;
        batch->encryptedFolder = enc;
        return batch;
    }
    void Run(std::unique_ptr<CDropBatch> batch) { EXPECT_EQ(DropWorkerThread(std::move(batch), *site, stop), 0); }

    // The folder Photos (2019\Alpha.Jpg, b.jpg) and the file Loose.TXT dropped with action 1.
    void DropPhotos(int32_t deleteOriginal) {
        Put("src\\Photos\\2019\\Alpha.Jpg", "alpha bytes");
        Put("src\\Photos\\b.jpg", "b bytes");
        const std::string loose = Put("src\\Loose.TXT", "loose bytes");
        site->settings.deleteOriginal = deleteOriginal;
        Run(Batch({loose}, {src + "\\Photos"}, 1));

        // The names keep their case, also those found in a dropped folder.
        EXPECT_EQ(Tree(enc), (Names{"Loose.TXT.xnk", "Photos\\2019\\Alpha.Jpg.xnk", "Photos\\b.jpg.xnk"}));
        EXPECT_EQ(Plain(enc + "\\Photos\\2019\\Alpha.Jpg.xnk"), "alpha bytes");
        EXPECT_EQ(Plain(enc + "\\Loose.TXT.xnk"), "loose bytes");
        const std::vector<ProgressRecord> progress = site->Progress();
        ASSERT_EQ(progress.size(), 1u);
        EXPECT_EQ(progress[0].lower, 0);
        EXPECT_EQ(progress[0].upper, 3);
        EXPECT_EQ(progress[0].step, 1);
        EXPECT_EQ(progress[0].steps, 3);
        EXPECT_TRUE(progress[0].closed);
        EXPECT_TRUE(Logs().empty());
    }

    std::atomic<bool> stop{false};
};

TEST_F(DropWorker, FoldersKeepTheirStructureBelowTheEncryptedFilesFolder) {
    DropPhotos(0);
    EXPECT_EQ(Tree(src), (Names{"Loose.TXT", "Photos\\2019\\Alpha.Jpg", "Photos\\b.jpg"}));
}

TEST_F(DropWorker, DeletedOriginalsTakeTheirEmptiedFoldersWithThem) {
    DropPhotos(1);
    EXPECT_TRUE(Tree(src).empty());
    EXPECT_FALSE(fs::exists(src + "\\Photos"));
    EXPECT_TRUE(fs::exists(src)); // the folder the drop came from is no part of it
}

TEST_F(DropWorker, ContainersDecryptIntoTheDecryptedFilesTree) {
    // A mixed folder: containers in a subfolder and beside a plain file, and a container alone.
    PutContainer("src\\Box\\inner\\c.txt.wlk", "c bytes", 0);
    PutContainer("src\\Box\\s.doc.xnk", "s bytes", 1);
    Put("src\\Box\\plain.txt", "plain bytes");
    const std::string alone = PutContainer("src\\d.txt.wlk", "d bytes", 0);
    site->settings.deleteContainersAfterDecoding = 1;
    Run(Batch({alone}, {src + "\\Box"}, 1));

    EXPECT_EQ(Tree(dec), (Names{"Box\\inner\\c.txt", "Box\\s.doc", "d.txt"}));
    EXPECT_EQ(Tree(enc), (Names{"Box\\plain.txt.xnk"}));
    EXPECT_EQ(Plain(enc + "\\Box\\plain.txt.xnk"), "plain bytes");
    // The coder deleted the decrypted containers; the folder they emptied went, the one that
    // still holds the plain file stays.
    EXPECT_EQ(Tree(src), (Names{"Box\\plain.txt"}));
    EXPECT_FALSE(fs::exists(src + "\\Box\\inner"));
    const Names calls = site->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "decrypt:" + alone + ">" + dec), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "decrypt:" + src + "\\Box\\inner\\c.txt.wlk>" + dec + "\\Box\\inner"),
              calls.end());
}

TEST_F(DropWorker, OrdinaryContainersAndDistinctNamesForEqualNames) {
    const std::string first = Put("src\\one\\same.txt", "first");
    const std::string second = Put("src\\two\\same.txt", "second");
    // Ordinary containers take the key in place.
    ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
    Run(Batch({first, second}, {}, 0));

    const Names written = Tree(enc);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1], "same.txt.wlk");
    // The second gets "$" and two letters before its suffix.
    EXPECT_EQ(written[0].size(), std::string("same$XY.txt.wlk").size());
    EXPECT_EQ(written[0].substr(0, 5), "same$");
    EXPECT_EQ(Plain(enc + "\\same.txt.wlk"), "first");
    EXPECT_EQ(Plain(enc + "\\" + written[0]), "second");
}

TEST_F(DropWorker, IntermediateZipsSystemFilesWorkCopiesAndBareNamesAreSkippedSilently) {
    const std::string zip = Put("src\\left.qpz", std::string("PK\x03\x04", 4) + "rest");
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string system = std::string(windows) + "\\win.ini";
    ASSERT_TRUE(fs::exists(system));
    // An opened copy in its work subfolder, whatever the case of the path it was dropped by.
    const std::string copy = Put("Work\\abCD\\copy.txt", "being edited");
    site->settings.workFolder = Path("work") + "\\";
    for (int32_t shareable : {1, 2}) {
        SCOPED_TRACE(shareable);
        site->builds = shareable == 2 ? 1 : 0;
        auto batch = Batch({zip, system, copy}, {Path("WORK")}, shareable);
        CDroppedFile bare;
        bare.path = "bare.txt";
        batch->files.push_back(bare);
        ++batch->others;
        Run(std::move(batch));

        EXPECT_TRUE(Tree(enc).empty());
        EXPECT_TRUE(Tree(sfx).empty());
        EXPECT_TRUE(Logs().empty());
        EXPECT_TRUE(fs::exists(zip));
        EXPECT_TRUE(fs::exists(copy));
        ASSERT_FALSE(site->Progress().empty());
        EXPECT_EQ(site->Progress().back().steps, 5); // skipped files step the bar too
    }
    EXPECT_EQ(site->Calls().back(), "finish:none"); // nothing was packed, no build was opened
}

TEST_F(DropWorker, SelfExtractorBuildPacksTheFilesUnderTheirFolders) {
    Names expected;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        Put("src\\Pack\\" + std::string(i % 2 ? "sub\\" : "") + name, "bytes " + name);
        expected.push_back(std::string(i % 2 ? "Pack\\sub\\" : "Pack\\") + name);
    }
    const std::string loose = Put("src\\loose.txt", "loose");
    expected.push_back("loose.txt");
    const std::string container = PutContainer("src\\Pack\\kept.txt.wlk", "kept", 0);
    site->keptZip = Path("kept.zip");
    site->settings.deleteAddedFiles = 1;
    site->settings.deleteContainersAfterDecoding = 0;
    context_.deleteAfterDecoding = 0;
    site->builds = 1;
    auto batch = Batch({loose}, {src + "\\Pack"}, 2);
    ASSERT_EQ(batch->files.size(), 26u);
    Run(std::move(batch));

    Names packed = ZipEntryNames(Path("kept.zip"));
    std::sort(packed.begin(), packed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(packed, expected);
    EXPECT_EQ(site->Calls().front(), "table");
    EXPECT_EQ(site->Calls()[1], "path:" + sfx);
    EXPECT_EQ(site->Calls().back(), "finish:written");
    // A container of the drop is decrypted beside itself, not packed.
    EXPECT_TRUE(fs::exists(src + "\\Pack\\kept.txt"));
    EXPECT_TRUE(fs::exists(container));
    // The added files went once the build was written; the folder is not empty yet.
    EXPECT_EQ(Tree(src), (Names{"Pack\\kept.txt", "Pack\\kept.txt.wlk"}));
    EXPECT_FALSE(fs::exists(src + "\\Pack\\sub"));
    EXPECT_EQ(site->builds.load(), 0);
    // 26 files and the build's 2 steps.
    ASSERT_EQ(site->Progress().size(), 1u);
    EXPECT_EQ(site->Progress()[0].upper, 28);
    EXPECT_EQ(site->Progress()[0].steps, 28);
}

TEST_F(DropWorker, AFailedBuildKeepsTheFilesItWasToTake) {
    const std::string file = Put("src\\Pack\\a.txt", "a");
    site->buildWritten = false;
    site->settings.deleteAddedFiles = 1;
    site->builds = 1;
    Run(Batch({}, {src + "\\Pack"}, 2));
    EXPECT_EQ(site->Calls().back(), "finish:failed");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(site->builds.load(), 0);
}

// The build writes its program into the folder the self-extractor table names, which may be an
// older one than the drop's: the program is moved into the self-extractors folder, and only then
// do the files it holds go. One that cannot be moved is reported where it is; the files stay.
TEST_F(DropWorker, TheFilesGoOnlyOnceTheProgramStandsInTheSelfExtractorsFolder) {
    struct Case {
        const char* what;
        bool folderTaken; // a program of the same name is already there
        std::string folder;
        bool moved;
    } cases[] = {
        {"moved", false, sfx, true},
        {"a program of its name in the folder", true, sfx, false},
        {"no such folder", false, Path("gone"), false},
    };
    const std::string build = Path("build");
    fs::create_directories(build);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exec("delete from log;");
        Put("src\\Pack\\a.txt", "a bytes");
        const std::string b = Put("src\\b.txt", "b bytes");
        if (c.folderTaken) Put("sfx\\holiday.exe", "an older program");
        site->zipPath = build + "\\holiday.qpz";
        site->settings.selfExtractorFolder = c.folder;
        site->settings.deleteAddedFiles = 1;
        site->builds = 1;
        Run(Batch({b}, {src + "\\Pack"}, 2));

        EXPECT_EQ(site->Calls().back(), "finish:written");
        const std::vector<LogRecord> logs = Logs();
        if (c.moved) {
            EXPECT_EQ(Tree(sfx), (Names{"holiday.exe"}));
            EXPECT_TRUE(Tree(build).empty());
            EXPECT_TRUE(logs.empty());
            EXPECT_TRUE(Tree(src).empty());
            EXPECT_FALSE(fs::exists(src + "\\Pack"));
        } else {
            EXPECT_EQ(Tree(build), (Names{"holiday.exe"}));
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0].message, kSelfExtractorNotMovedText);
            EXPECT_EQ(logs[0].path, build + "\\holiday.exe");
            EXPECT_EQ(Tree(src), (Names{"Pack\\a.txt", "b.txt"}));
        }
        if (c.folderTaken) {
            EXPECT_EQ(ReadFileBytes(sfx + "\\holiday.exe"), "an older program");
        }
        EXPECT_EQ(site->builds.load(), 0);
        fs::remove_all(sfx);
        fs::create_directories(sfx);
        fs::remove_all(build);
        fs::create_directories(build);
        fs::remove_all(src);
    }
}

TEST_F(DropWorker, ASelfExtractorTableThatCannotBeMadeStopsTheBuild) {
    const std::string file = Put("src\\a.txt", "a");
    site->tableMade = false;
    site->settings.openSelfExtractorFolder = 1;
    site->builds = 1;
    Run(Batch({file}, {}, 2));
    EXPECT_EQ(site->Calls(), (Names{"table"}));
    EXPECT_EQ(site->builds.load(), 0);
    EXPECT_TRUE(site->Explored().empty());
    const std::vector<LogRecord> logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].message, kTableFailedText);
    EXPECT_EQ(logs[0].path, "");
    EXPECT_FALSE(fs::exists(site->zipPath));
}

TEST_F(DropWorker, AStoppedWorkerTakesNoFurtherFile) {
    const std::string file = Put("src\\a.txt", "a");
    site->settings.openEncodeFolder = 1;
    stop = true;
    Run(Batch({file}, {}, 1));
    EXPECT_TRUE(Tree(enc).empty());
    EXPECT_TRUE(site->Explored().empty());
}

// Memory that runs out while a file is zipped in memory: the file goes by the disk, or fails
// with its row when even that finds none; the files after it are encrypted all the same.
TEST_F(DropWorker, AFileThatFindsNoMemoryForItsZipDoesNotEndTheBatch) {
    UseLimitedPlainMemory();
    NewSite();
    site->settings.compress = 1;
    const std::string bigBytes = coder_test::Pattern(2u << 20, 31);
    struct Case {
        const char* what;
        size_t limit;
        bool bigMade;
    } cases[] = {
        {"the big one by the disk", 1536u << 10, true},
        {"the big one fails", 512u << 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plainMemory_.limit = c.limit;
        const std::string big = Put("src\\big.bin", bigBytes);
        const std::string a = Put("src\\a.txt", "a bytes");
        const std::string b = Put("src\\b.txt", "b bytes");
        const size_t rows = Logs().size();
        Run(Batch({big, a, b}, {}, 1));

        EXPECT_GT(plainMemory_.refused.load(), 0);
        EXPECT_EQ(plainMemory_.unwiped.load(), 0);
        EXPECT_EQ(Tree(src), (Names{"a.txt", "b.txt", "big.bin"})) << "no intermediate file stays";
        const std::vector<LogRecord> logs = Logs();
        if (c.bigMade) {
            EXPECT_EQ(Tree(enc), (Names{"a.txt.xnk", "b.txt.xnk", "big.bin.xnk"}));
            EXPECT_EQ(logs.size(), rows);
            EXPECT_TRUE(Plain(enc + "\\big.bin.xnk") == bigBytes);
        } else {
            EXPECT_EQ(Tree(enc), (Names{"a.txt.xnk", "b.txt.xnk"}));
            ASSERT_EQ(logs.size(), rows + 1);
            EXPECT_EQ(logs.back().message, CoderResultMessage(coder_code::kZipFailed, ""));
            EXPECT_EQ(logs.back().path, big);
        }
        // Decrypting takes the containers away.
        EXPECT_EQ(Plain(enc + "\\a.txt.xnk"), "a bytes");
        EXPECT_EQ(Plain(enc + "\\b.txt.xnk"), "b bytes");
    }
}

// An encrypted-files folder that takes no new file: the drop's container meets it itself, so
// the code is the container's, whether the ZIP was kept in memory or written on the disk beside
// the source, or there was none.
TEST_F(DropWorker, AnEncryptedFilesFolderThatTakesNoFileGivesTheContainersCode) {
    UseLimitedPlainMemory();
    NewSite();
    const std::string content = coder_test::Pattern(100u << 10, 32);
    struct Case {
        const char* what;
        int32_t compress;
        size_t limit; // for the plain content kept in memory
    } cases[] = {
        {"ZIP in memory", 1, SIZE_MAX},
        // Room for the sample, not for the archive beside it.
        {"ZIP on the disk", 1, (100u << 10) + 512},
        {"no ZIP", 0, SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site->settings.compress = c.compress;
        plainMemory_.limit = c.limit;
        plainMemory_.refused = 0;
        const std::string file = Put("src\\report.doc", content);
        const size_t rows = Logs().size();
        std::unique_ptr<CDropBatch> batch = Batch({file}, {}, 1);
        batch->encryptedFolder = enc + "\\gone";
        Run(std::move(batch));

        EXPECT_EQ(plainMemory_.refused.load() > 0, c.limit != SIZE_MAX);
        const std::vector<LogRecord> logs = Logs();
        ASSERT_EQ(logs.size(), rows + 1);
        EXPECT_EQ(logs.back().message, CoderResultMessage(coder_code::kCannotWrite, ""));
        EXPECT_EQ(logs.back().path, file);
        EXPECT_EQ(Tree(src), (Names{"report.doc"})) << "the original stays, no intermediate file";
        EXPECT_TRUE(Tree(enc).empty());
    }
}

TEST_F(DropWorker, FoldersOpenedAfterTheWorkByWhatTheDropHeld) {
    const struct {
        int32_t shareable, containers, others;
        bool openDecode, openEncode, openSelfExtractor;
        Names explored;
    } cases[] = {
        {1, 1, 1, true, true, true, {"dec", "enc"}},
        {1, 1, 0, true, true, true, {"dec"}},
        {0, 0, 1, true, true, true, {"enc"}},
        {1, 1, 1, false, true, false, {"enc"}},
        {1, 0, 0, true, true, true, {}},
        {2, 1, 1, true, true, true, {"sfx"}},
        {2, 1, 0, true, true, true, {}},
        {2, 0, 1, true, true, false, {}},
    };
    for (const auto& c : cases) {
        NewSite();
        site->settings.openDecodeFolder = c.openDecode;
        site->settings.openEncodeFolder = c.openEncode;
        site->settings.openSelfExtractorFolder = c.openSelfExtractor;
        site->builds = c.shareable == 2 ? 1 : 0;
        auto batch = Batch({}, {}, c.shareable);
        batch->containers = c.containers;
        batch->others = c.others;
        Run(std::move(batch));
        Names explored;
        for (const std::string& folder : site->Explored()) explored.push_back(fs::path(folder).filename().string());
        EXPECT_EQ(explored, c.explored) << c.shareable << c.containers << c.others;
        EXPECT_TRUE(site->Progress().empty()); // no files, no progress dialog
    }
}

} // namespace
} // namespace drop_test
