// Reads and writes key entries through sevrik's own session identity and option accessors, in the
// run mode of the account it runs as (USER=SYSTEM: the background instance's), for end-to-end tests.
//
//   sevrik_session_probe suffix                          print the session suffix
//   sevrik_session_probe write <section> <entry> <value> store a plain value
//   sevrik_session_probe read <section> <entry>          print a plain value ("" when missing)
//   sevrik_session_probe set-password <digest>           store the self-extractor key's password digest
//   sevrik_session_probe set-password2 <digest>          store the files key's password digest
//   sevrik_session_probe get-password2                   print it ("" when none)
#include <cstdio>
#include <cstring>
#include <string>

#include "app/application/run_mode.h"
#include "app/session/session_identity_win.h"
#include "settings/options/chromlet_options.h"
#include "settings/registry/registry.h"

namespace {

class ProbeOptions : public CChromletOptions {
public:
    std::string GetSessionSuffix() override { return identity.GetSessionSuffix(); }
    CSessionIdentity identity;

protected:
    std::string OptionProfileFolder() override { return std::string(); }
    std::string OptionDocumentsFolder() override { return std::string(); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    StoreUserName();
    ProbeOptions options;
    const std::string command = argv[1];
    if (command == "suffix") {
        std::printf("%s\n", options.GetSessionSuffix().c_str());
        return 0;
    }
    if (command == "write" && argc == 5) {
        return WriteRegValue(options.Company(), options.Software(), argv[2], argv[3], argv[4]) ? 0 : 1;
    }
    if (command == "read" && argc == 4) {
        std::string value;
        ReadRegValue(options.Company(), options.Software(), argv[2], argv[3], value);
        std::printf("%s\n", value.c_str());
        return 0;
    }
    if (command == "set-password" && argc == 3) {
        options.SetSavedPassword(argv[2]);
        return 0;
    }
    if (command == "set-password2" && argc == 3) {
        options.SetSavedPassword2(argv[2]);
        return 0;
    }
    if (command == "get-password2") {
        std::printf("%s\n", options.GetSavedPassword2().c_str());
        return 0;
    }
    return 2;
}
