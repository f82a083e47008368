/*
 * Finds account SIDs by reading and parsing a machine registry record, or by querying a token.
 */
#include "app/queue/account_resolver.h"

#include "common/session/token_user.h"
#include "settings/folder/account_regdb_folder.h"
#include "settings/folder/regdb_announcer.h"

bool Win32AccountResolver::Announcer(std::string& sid, std::string& folder) {
    std::string record;
    // The record is parsed only after a successful read; either step failing returns false.
    return ReadMachineRegDbFolder(m_machineKey ? m_machineKey : kRegDbFolderKey, record, kRegDbAnnouncerValue) &&
           ParseAnnouncerRecord(record, sid, folder);
}

bool Win32AccountResolver::TokenUser(HANDLE token, std::string& sid) {
    return TokenUserSidText(token, sid);
}
