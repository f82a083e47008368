/*
 * Forwards policy channel calls to free functions and folder loading to the manager member,
 * unchanged.
 */
#include "app/policy/policy_components_win.h"

#include "settings/policy/policy_channel.h"

void ProcessPolicyChannel::Open() { OpenPolicyChannel(); }

void ProcessPolicyChannel::Close() { ClosePolicyChannel(); }

void GuardedFolders::LoadGuardedFolders(int logSignal) { m_manager.LoadGuardedFolders(logSignal); }
