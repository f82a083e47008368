// What sevrik gives the image codec: the application's fingerprint in the containers the user
// instance writes, zeros in the background instance's, and progress dialogs set up for one
// operation of 200 steps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/coder/codec_host_win.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/container/container_header.h"
#include "run_as.h"
#include "sevrik_fakes.h"
#include "tests/codec/codec_fixture.h"
#include "tests/crypto/bitmap_fixture.h"

namespace {

using namespace codec_test;

// The machine id in the header of a container that the codec wrote through the host.
std::vector<uint8_t> MachineIdWritten(CChromletCodecHost& host, const char* name) {
    TestFolder dir(name);
    auto codec = MakeCodec(&host);
    const std::string source = dir.Path("a.txt"), container = dir.Path("a.wlk");
    EXPECT_TRUE(WriteFileBytes(source, Pattern(100, 1)));
    EXPECT_EQ(EncryptToContainer(*codec, source, container), 1);
    CTImage image;
    CBaseHeader header;
    EXPECT_TRUE(image.OpenEncrypted(container.c_str(), &header));
    return std::vector<uint8_t>(header.GetMachineId(), header.GetMachineId() + kMachineFingerprintSize);
}

TEST(CodecHost, ContainersCarryTheApplicationsFingerprintInTheUserInstanceOnly) {
    TestApp app;
    for (size_t i = 0; i < app.m_machineFingerprint.size(); ++i) app.m_machineFingerprint[i] = uint8_t(0xA0 + i);
    CChromletCodecHost host(app);
    {
        RunAs user("alice");
        EXPECT_EQ(MachineIdWritten(host, "host_user"),
                  std::vector<uint8_t>(app.m_machineFingerprint.begin(), app.m_machineFingerprint.end()));
    }
    RunAs system("SYSTEM");
    EXPECT_EQ(MachineIdWritten(host, "host_system"), std::vector<uint8_t>(kMachineFingerprintSize, 0));
}

TEST(CodecHost, ProgressDialogRunsOneOperationOf200Steps) {
    TestApp app;
    CChromletCodecHost host(app);
    RunAs user("alice");
    std::unique_ptr<IProgressSink> dialog = host.CreateProgressDialog();
    ASSERT_NE(dialog, nullptr);
    // Position 0 and step 1: each step returns the position before it.
    for (int step = 0; step < 200; ++step) ASSERT_EQ(dialog->StepIt(), step);
    // Full at 200: further steps do nothing.
    EXPECT_EQ(dialog->StepIt(), 0);
    // Range, position and step are set once: the dialog is not reused.
    dialog->SetRange(0, 1000);
    EXPECT_EQ(dialog->StepIt(), 0);
}

} // namespace
