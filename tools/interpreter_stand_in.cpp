// The command interpreter that the auto-run launch starts by its bare name
// from the service's working directory, installed there under that name.
// It knows the one command the launch builds,
//   /c start explorer "<address>"
// and hands the address to the desktop's opener as its one argument.
// There is no shell: the address is never read as a command. Its command
// line arrives split by the Windows rules, so the switch comes first and
// the program's own name is not among its arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kOpener = "xdg-open";

// The opener reads a leading dash as one of its own options, and the
// shell script behind it reads its argument line by line: such a text
// would reach it as something other than the one address.
bool IsOpenableAddress(const char* address) {
  if (address[0] == '\0' || address[0] == '-') return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(address);
       *p != '\0'; ++p) {
    if (*p < 0x20 || *p == 0x7F) return false;
  }
  return true;
}

bool IsTheLaunchCommand(int argc, char** argv) {
  return argc == 4 && strcmp(argv[0], "/c") == 0 &&
         strcmp(argv[1], "start") == 0 && strcmp(argv[2], "explorer") == 0 &&
         IsOpenableAddress(argv[3]);
}

}  // namespace

int main(int argc, char** argv) {
  if (!IsTheLaunchCommand(argc, argv)) {
    fprintf(stderr,
            "cmd.exe: only /c start explorer \"<address>\" is understood\n");
    return 2;
  }
  char* const opener_arguments[] = {const_cast<char*>(kOpener), argv[3],
                                    nullptr};
  execvp(kOpener, opener_arguments);
  fprintf(stderr, "cmd.exe: cannot start %s: %s\n", kOpener, strerror(errno));
  return 127;
}
