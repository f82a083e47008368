/*
 * Decides whether a client may talk to the server behind a pipe it has opened. The server's SID
 * comes from a replaceable source, by default the server process's token and failing that the
 * pipe's owner. It is checked for completeness, then matched against the accounts the rule
 * accepts. Any step that fails means no trust.
 */
#include "common/pipe/pipe_server_account.h"

#include <aclapi.h>

#include <atomic>

#include "common/handles/unique_handle.h"
#include "common/session/token_user.h"

namespace {

// Null selects ReadPipeServerAccount. Atomic, because it may be replaced while another thread
// checks a pipe.
std::atomic<PipeServerAccountSource> g_source{nullptr};

// Copies the SID out of memory its caller is about to release; `out` is left alone on failure.
bool CopySid(PSID sid, std::vector<BYTE>& out) {
    if (sid == nullptr || !IsValidSid(sid)) return false;
    const DWORD length = GetLengthSid(sid);
    out.assign(static_cast<const BYTE*>(sid), static_cast<const BYTE*>(sid) + length);
    return true;
}

bool TokenUser(HANDLE token, std::vector<BYTE>& sid) {
    std::vector<BYTE> buffer;
    return ReadTokenUser(token, buffer) && CopySid(TokenUserSid(buffer), sid);
}

bool ServerProcessUser(HANDLE pipe, std::vector<BYTE>& sid) {
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(pipe, &pid) || pid == 0) return false;
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    UniqueHandle token;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY, token.put())) return false;
    return TokenUser(token.get(), sid);
}

// The owner a pipe got from its creator's token: nobody can give an object an owner that is not
// in their own token.
bool PipeOwner(HANDLE pipe, std::vector<BYTE>& sid) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // The owner points into the descriptor, so it is copied before that is freed.
    const bool copied = CopySid(owner, sid);
    LocalFree(descriptor);
    return copied;
}

bool OwnUser(std::vector<BYTE>& sid) {
    UniqueHandle token;
    // The process token is used, so a thread that is impersonating is still compared by its
    // process's account.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
    return TokenUser(token.get(), sid);
}

bool IsWholeSid(const std::vector<BYTE>& sid) {
    // Revision, count, authority: the fixed part, then the sub-authorities it counts.
    if (sid.size() < 8 || !IsValidSid(const_cast<BYTE*>(sid.data()))) return false;
    // A SID takes 8 bytes plus 4 for each sub-authority: S-1-5-18 has one and needs 12, so a
    // vector of 8 is refused before later calls read past its end.
    return GetLengthSid(const_cast<BYTE*>(sid.data())) <= sid.size();
}

bool IsWellKnown(const std::vector<BYTE>& sid, WELL_KNOWN_SID_TYPE type) {
    return IsWellKnownSid(const_cast<BYTE*>(sid.data()), type) != FALSE;
}

} // namespace

bool ReadPipeServerAccount(HANDLE pipe, std::vector<BYTE>& sid) {
    // The owner is asked for only when the process gives no answer.
    return ServerProcessUser(pipe, sid) || PipeOwner(pipe, sid);
}

PipeServerAccountSource SetPipeServerAccountSource(PipeServerAccountSource source) {
    // Returns the earlier source so that a caller can put it back.
    return g_source.exchange(source);
}

bool IsTrustedPipeServer(HANDLE pipe, PipeServerRule rule) {
    const PipeServerAccountSource source = g_source.load();
    std::vector<BYTE> server, own;
    if (!(source != nullptr ? source : &ReadPipeServerAccount)(pipe, server) || !IsWholeSid(server)) return false;
    // Only this rule accepts the two system accounts; under kSameUser a LocalSystem server passes
    // only if the client is LocalSystem too.
    if (rule == PipeServerRule::kRelayService &&
        (IsWellKnown(server, WinLocalSystemSid) || IsWellKnown(server, WinBuiltinAdministratorsSid))) {
        return true;
    }
    // A server of the client's own account learns nothing the client could keep from it.
    return OwnUser(own) && EqualSid(server.data(), own.data()) != FALSE;
}
