// What sevrik gives the image codec: the application's fingerprint in the containers the user
// instance writes, zeros in the background instance's, and progress bars sized for the steps that
// come.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "app/coder/codec_host_win.h"
#include "crypto/container/bitmap_image.h"
#include "crypto/io/buffered_file_reader.h"
#include "dialogs/progress/prog_dlg.h"
#include "dialogs/resource.h"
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

// The bar of the calling thread's dialog: its range and its position.
struct Bar {
    int lower = -1, upper = -1, position = -1;
    bool operator==(const Bar& o) const { return lower == o.lower && upper == o.upper && position == o.position; }
};

std::ostream& operator<<(std::ostream& out, const Bar& bar) {
    return out << bar.position << " of " << bar.lower << ".." << bar.upper;
}

Bar ThreadBar(CImageCodec& codec) {
    Bar bar;
    auto* dialog = dynamic_cast<CProgDlg*>(codec.GetThreadProgressDialog());
    if (dialog == nullptr) return bar;
    HWND control = GetDlgItem(dialog->GetSafeHwnd(), IDC_PROGRESS);
    PBRANGE range = {};
    SendMessageA(control, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    bar.lower = range.iLow;
    bar.upper = range.iHigh;
    bar.position = static_cast<int>(SendMessageA(control, PBM_GETPOS, 0, 0));
    return bar;
}

// Encodes `source` into a new container as the coder does, leaving the thread's dialog in place.
int Encode(CImageCodec& codec, const std::string& source, const std::string& container) {
    CTImage image;
    if (!image.Create(container.c_str())) return -15;
    std::unique_ptr<CBufferedFileReader> reader;
    const int64_t size = codec.OpenSource(source.c_str(), reader);
    if (size < 0) return static_cast<int>(size);
    const int rc = codec.EncodeAes(image, *reader, static_cast<uint32_t>(size), source.c_str(), 0x1234, false, false);
    reader.reset();
    return image.Close() ? rc : -15;
}

TEST(CodecHost, LargeEncodesEndWithTheBarFull) {
    TestApp app;
    CChromletCodecHost host(app);
    RunAs user("alice");
    TestFolder dir("host_progress");
    auto codec = MakeCodec(&host);
    // A payload whose stream steps the codec's hundred times.
    const std::string source = dir.Path("big.bin");
    ASSERT_TRUE(WriteFileBytes(source, Pattern(5200000, 5)));

    // A dialog of the host's own has the control's range until the codec sets more.
    {
        std::unique_ptr<IProgressSink> fresh = host.CreateProgressDialog();
        auto* dialog = dynamic_cast<CProgDlg*>(fresh.get());
        ASSERT_NE(dialog, nullptr);
        PBRANGE range = {};
        SendMessageA(GetDlgItem(dialog->GetSafeHwnd(), IDC_PROGRESS), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        EXPECT_EQ(range.iHigh, kCodecProgressSteps);
    }

    // Only the codec steps: the dialog it makes for the encode ends full at 100.
    ASSERT_EQ(Encode(*codec, source, dir.Path("a.wlk")), 1);
    EXPECT_EQ(ThreadBar(*codec), (Bar{0, kCodecProgressSteps, kCodecProgressSteps}));
    codec->ReleaseProgressDialog();


    // A compressed payload: the ZIP writer's hundred steps come first, then the codec's.
    IProgressSink* both = codec->NewThreadProgressDialog(kZipAndCodecProgressSteps);
    ASSERT_NE(both, nullptr);
    for (int i = 0; i < 100; ++i) both->StepIt();
    EXPECT_EQ(ThreadBar(*codec), (Bar{0, kZipAndCodecProgressSteps, 100}));
    ASSERT_EQ(Encode(*codec, source, dir.Path("b.wlk")), 1);
    EXPECT_EQ(ThreadBar(*codec), (Bar{0, kZipAndCodecProgressSteps, kZipAndCodecProgressSteps}));
    codec->ReleaseProgressDialog();
    EXPECT_EQ(codec->GetThreadProgressDialog(), nullptr);
}

} // namespace
