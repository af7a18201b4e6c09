// Every page is one open socket: a thousand of them would exhaust the
// usual soft limit of 1024 descriptors, after which the accept loop spins.
#pragma once

namespace service {

// Raises the soft limit of open files to the hard limit. False when the
// limit cannot be read or set; the process then runs with what it has.
bool RaiseOpenFileLimit();

}  // namespace service
