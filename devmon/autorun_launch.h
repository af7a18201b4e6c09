// The key's auto-run text, launched in the console user's session: opened
// as an address through the command interpreter (launch mode 0), or run as
// a program from its file path (launch mode 1). Nothing is printed.
#pragma once

#include <cstdint>

namespace devmon {

// Only the low 8 bits of the launch mode count. True when a process was
// started.
bool LaunchAutoRunUrl(const char* text, int32_t launch_mode);

// Creates the process as the user at the console, with that user's
// environment: show on gives it a console of its own, off no window. The
// command line may be null.
bool RunInConsoleSession(bool show, const char* application,
                         const char* command_line);

}  // namespace devmon
