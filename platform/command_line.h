// A process's command line split into its arguments by the rules that a
// Windows program's start-up code applies, so that a command line built
// for such a program reaches our programs as the same arguments. No shell
// is involved: nothing but quotes, backslashes and blanks means anything.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The first argument (the program's name) ends at the first blank outside
// double quotes and knows no escapes; in every later one, 2n backslashes
// before a quote give n backslashes and the quote opens or closes a quoted
// stretch, 2n+1 give n backslashes and a literal quote, and two quotes
// inside a quoted stretch give one literal quote.
std::vector<std::string> SplitCommandLine(const char* command_line);

}  // namespace platform
