// The executable's entry in the firewall's list of authorised applications
// of the current control set, written straight into the registry.
#pragma once

#include <cstddef>

#include "platform/win_types.h"

namespace service {

// The entry's data is built in this many UTF-16 units, the terminator
// included: a path of at most 234 characters fits beside ":*:Enabled:" and
// the service name.
inline constexpr size_t kFirewallEntryUnits = 260;
inline constexpr size_t kMaxFirewallPathLength = 234;

// The number of the current control set: the first byte of the data of
// SYSTEM\Select\Current. False, with `number` untouched, when it cannot be
// read.
bool ReadCurrentControlSet(platform::DWORD& number);

// Enters path in the list: the value named by the path, with the data
// path ":*:Enabled:DorelWebSocket". Creates the list key where it is
// missing. False when nothing was written, also for a path longer than
// the entry's buffer holds: a cut entry would name another program.
bool AuthorizeInFirewall(const char16_t* path);

}  // namespace service
