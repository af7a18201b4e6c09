// The machine root: the one directory that holds the state of our
// stand-ins (registry hive, virtual HID bus, key images), and the two
// directory helpers that every writer of that state needs.
#pragma once

#include <string>

namespace platform {

// The environment variable that names the machine root, and the root
// used when it is unset or empty.
constexpr const char* kMachineRootVariable = "DOREL_MACHINE_ROOT";
constexpr const char* kDefaultMachineRoot = "/var/lib/dorel";

// The machine root, without a trailing slash. Read anew on every call, so
// that a test can point a process at a fresh root before it starts work.
std::string MachineRoot();

// Creates `path` and its missing parents as directories readable by their
// owner only (0700). True when the directory exists afterwards.
bool MakePrivateDirectory(const std::string& path);

// Flushes a directory's entries to disk, so that a rename or an unlink in
// it survives a crash. False when the directory cannot be opened or synced.
bool SyncDirectory(const std::string& path);

}  // namespace platform
