// Which key the coder holds: what each kind of operation loads, when the key-update event makes
// it load again, what the background instance resets, and the failures of a missing or broken
// stored digest. The cases set the machine-wide key-update event; the program holds the resource
// lock of that event.
#include <gtest/gtest.h>

#include "coder_fixture.h"
#include "common/objects/object_names.h"

namespace coder_test {
namespace {

// The key-update event as the test sets it: absent, set or clear.
class KeyUpdateEvent {
public:
    void Set() { Make(); SetEvent(event_.get()); }
    void Clear() { Make(); ResetEvent(event_.get()); }
    void Remove() { event_.reset(); }

private:
    void Make() {
        if (!event_) event_.reset(CreateEventA(nullptr, TRUE, FALSE, KESTROVAN_NOTIFY_KEY_UPDATE));
        ASSERT_TRUE(event_);
    }
    UniqueHandle event_;
};

class CoderKeys : public CoderTest {
protected:
    void TearDown() override {
        event_.Remove();
        CoderTest::TearDown();
    }
    KeyUpdateEvent event_;
};

TEST_F(CoderKeys, EachKindOfOperationLoadsTheKeyItNeeds) {
    event_.Clear();
    struct Step {
        int shareable, selfExtractor;
        int result;
        CoderKeyState state;
    } steps[] = {
        {0, 0, 1, CoderKeyState::None},              // ".wlk" loads nothing, even with no key
        {1, 0, 0, CoderKeyState::FilesKey},          // ".xnk": the files key
        {1, 0, 1, CoderKeyState::FilesKey},          // kept while nothing changed
        {0, 0, 1, CoderKeyState::FilesKey},
        {1, 1, 0, CoderKeyState::SelfExtractorKey},  // a self-extractor: its own key
        {0, 1, 1, CoderKeyState::SelfExtractorKey},
        {0, 0, 1, CoderKeyState::SelfExtractorKey},  // ".wlk" uses whatever key is in place
        {1, 0, 0, CoderKeyState::FilesKey},          // the next shareable file: the files key again
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(coder_->EnsureKeyLoaded(s.shareable, s.selfExtractor), s.result) << "step " << i;
        EXPECT_EQ(coder_->GetKeyState(), s.state) << "step " << i;
    }
    EXPECT_EQ(context_.digestReads,
              (std::vector<CoderKeyKind>{CoderKeyKind::Files, CoderKeyKind::SelfExtractor, CoderKeyKind::Files}));
    // Each successful load asks the program to clear the signal (only the background instance does).
    EXPECT_EQ(context_.resets, 3);
}

TEST_F(CoderKeys, TheKeyUpdateEventMakesEveryOperationLoadAgain) {
    event_.Clear();
    ASSERT_EQ(coder_->EnsureKeyLoaded(1, 0), 0);
    context_.digestReads.clear();

    // Set (a password dialog closed with OK, maybe in the other instance): loaded again.
    event_.Set();
    context_.filesDigest = kSelfExtractorDigest;  // the user chose another password
    EXPECT_TRUE(coder_->KeyReloadNeeded());
    EXPECT_EQ(coder_->EnsureKeyLoaded(1, 0), 0);
    EXPECT_EQ(coder_->EnsureKeyLoaded(1, 0), 0) << "the user instance never clears it";
    // A ".wlk" request loads nothing even then, and keeps the key in place.
    EXPECT_EQ(coder_->EnsureKeyLoaded(0, 0), 1);
    EXPECT_EQ(coder_->GetKeyState(), CoderKeyState::FilesKey);
    EXPECT_EQ(context_.digestReads.size(), 2u);

    // The new password is the one in force: a container made now opens with it.
    const std::string source = Write("a.txt", "abc");
    ASSERT_EQ(coder_->EncryptOneFile(source, 1, 0, 0, 0, ""), 0);
    int64_t code = 0;
    EXPECT_EQ(DecodeContainer(coder_->GetLastOutputPath(), kSelfExtractorDigest, &code), "abc");

    // Absent: nobody can signal, so every operation loads.
    event_.Remove();
    EXPECT_TRUE(coder_->KeyReloadNeeded());
    EXPECT_EQ(coder_->EnsureKeyLoaded(1, 0), 0);
    EXPECT_EQ(context_.digestReads.size(), 3u);

    event_.Clear();
    EXPECT_FALSE(coder_->KeyReloadNeeded());
}

TEST_F(CoderKeys, AnUnsavedPasswordDoesNotOutliveItsLogon) {
    event_.Clear();
    struct Case {
        bool userInstanceAlive;
        bool sessionChanged;
        int32_t savePassword;
        bool reload;
    } cases[] = {
        {true, false, 0, false},
        {false, false, 1, false},
        {false, false, 0, true},  // background instance, user logged off
        {true, true, 1, false},
        {true, true, 0, true},    // a new session: the old session's entries are not this one's
    };
    for (const Case& c : cases) {
        context_.userInstanceAlive = c.userInstanceAlive;
        context_.sessionChanged = c.sessionChanged;
        context_.savePassword = c.savePassword;
        EXPECT_EQ(coder_->KeyReloadNeeded(), c.reload)
            << c.userInstanceAlive << c.sessionChanged << c.savePassword;
    }
    // The entries of the ended session are gone: the reload finds no password and no key stays.
    ASSERT_EQ(coder_->EnsureKeyLoaded(1, 0), 0);
    context_.userInstanceAlive = false;
    context_.savePassword = 0;
    context_.filesDigest.clear();
    EXPECT_EQ(coder_->EnsureKeyLoaded(1, 0), -1);
    EXPECT_EQ(coder_->GetKeyState(), CoderKeyState::None);
    EXPECT_TRUE(coder_->Codec().IsKeyEmpty());
}

TEST_F(CoderKeys, AMissingOrBrokenStoredDigestLeavesNoKey) {
    const std::string digest = kFilesDigest;
    std::string upper = digest;
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    const std::string broken[] = {"", digest.substr(0, 63), digest + "0", upper, digest.substr(0, 63) + "g"};
    for (const std::string& stored : broken) {
        SCOPED_TRACE(stored);
        context_.filesDigest = kFilesDigest;
        ASSERT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), 0);
        ASSERT_FALSE(coder_->Codec().IsKeyEmpty());
        context_.filesDigest = stored;
        EXPECT_EQ(coder_->LoadKeyFromPassword(CoderKeyKind::Files), -1);
        EXPECT_EQ(coder_->GetKeyState(), CoderKeyState::None);
        EXPECT_TRUE(coder_->Codec().IsKeyEmpty()) << "the key loaded before is cleared";
    }
    // With no key, encrypting ends with -10.
    const std::string source = Write("a.txt", "abc");
    EXPECT_EQ(coder_->EncryptOneFile(source, 0, 0, 0, 0, ""), -10);
}

}  // namespace
}  // namespace coder_test
