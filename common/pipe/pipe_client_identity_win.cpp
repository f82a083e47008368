/*
 * Finds out which account is at the other end of a server's pipe. The thread acts as the client
 * just long enough to open its token; SID, name and folder are then read from that token under the
 * server's own account. Both public functions start this way, one to compare the client with this
 * process and the other to describe it.
 */
#include "common/pipe/pipe_client_identity.h"

#include <shlobj.h>

#include <vector>

#include "common/handles/unique_handle.h"
#include "common/session/token_user.h"

namespace {

bool AccountName(PSID sid, std::string& name) {
    char user[256] = {}, domain[256] = {};
    DWORD userSize = sizeof user, domainSize = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountSidA(nullptr, sid, user, &userSize, domain, &domainSize, &use)) return false;
    name = user;
    return true;
}

// The profile folder the machine records for the account, with "\AppData\Local": for a token the
// shell cannot read the folders with (identification level).
bool ProfileLocalAppData(const std::string& sid, std::string& folder) {
    const std::string key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid;
    char raw[MAX_PATH] = {};
    // One byte is held back so that the zeroed array still ends in a NUL.
    DWORD size = sizeof raw - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), "ProfileImagePath", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     nullptr, raw, &size) != ERROR_SUCCESS) {
        return false;
    }
    char expanded[MAX_PATH] = {};
    // Variables are expanded from this process's environment: "%SystemDrive%\Users\ann" becomes
    // "C:\Users\ann", and the folder "C:\Users\ann\AppData\Local".
    const DWORD length = ExpandEnvironmentStringsA(raw, expanded, sizeof expanded);
    // The length includes the NUL; one above the buffer size means the path did not fit.
    if (length == 0 || length > sizeof expanded) return false;
    folder = std::string(expanded) + "\\AppData\\Local";
    return true;
}

// The token of the client at the other end of the pipe, read while acting as it.
bool OpenClientToken(HANDLE pipe, UniqueHandle& token) {
    if (!ImpersonateNamedPipeClient(pipe)) return false;
    // TRUE checks access against the process's own account; an identification-level client token
    // could not be used to open anything.
    const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_IMPERSONATE, TRUE, token.put());
    // Comes before the result is looked at, so that a failed open also ends the impersonation.
    RevertToSelf();
    return opened != FALSE;
}

} // namespace

bool IsPipeClientOwnUser(HANDLE pipe) {
    UniqueHandle client;
    if (!OpenClientToken(pipe, client)) return false;
    UniqueHandle own;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.put())) return false;
    std::vector<BYTE> clientUser, ownUser;
    if (!ReadTokenUser(client.get(), clientUser) || !ReadTokenUser(own.get(), ownUser)) return false;
    return EqualSid(TokenUserSid(clientUser), TokenUserSid(ownUser)) != FALSE;
}

bool IdentifyPipeClient(HANDLE pipe, PipeClientIdentity& identity) {
    UniqueHandle token;
    if (!OpenClientToken(pipe, token)) return false;

    std::vector<BYTE> user;
    if (!ReadTokenUser(token.get(), user)) return false;
    // Points into `user`, which must outlive each use of sid.
    const PSID sid = TokenUserSid(user);
    if (!AccountName(sid, identity.userName)) return false;
    if (!SidText(sid, identity.sid)) return false;

    char folder[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, token.get(), SHGFP_TYPE_CURRENT, folder))) {
        identity.localAppData = folder;
    } else if (!ProfileLocalAppData(identity.sid, identity.localAppData)) {
        // Drops what a reused identity may still hold. The client still counts as identified, by
        // name and SID.
        identity.localAppData.clear();
    }
    return true;
}
