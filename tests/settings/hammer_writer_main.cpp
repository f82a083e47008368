// One writer process of the two-process concurrency test:
//   settings_hammer_writer <data folder> <writer name> shared|own <milliseconds>
// Hammers the reg.db in the folder, then records its round count under HammerRounds/<writer>.
// Exit code 0 when every call succeeded.
#include "hammer_worker.h"
#include "test_names.h"

#include "settings/folder/regdb_folder.h"
#include "settings/registry/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <folder> <writer> shared|own <milliseconds>\n", argv[0]);
        return 2;
    }
    ShellRegDbFolder folder(argv[1]);
    SetRegDbFolderSource(&folder);
    const HammerMode mode =
        std::strcmp(argv[3], "shared") == 0 ? HammerMode::kSharedTransaction : HammerMode::kOwnTransaction;
    const HammerResult result = RunHammer(argv[2], mode, std::chrono::milliseconds(std::atol(argv[4])));
    if (!result.ok) {
        std::fprintf(stderr, "%s: %s\n", argv[2], result.failure.c_str());
        return 1;
    }
    if (!WriteRegValue(kTestCompany, kTestSoftware, kHammerRoundsSection, argv[2], std::to_string(result.rounds))) {
        std::fprintf(stderr, "%s: cannot record the round count\n", argv[2]);
        return 1;
    }
    return 0;
}
