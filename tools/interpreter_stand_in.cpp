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

bool IsTheLaunchCommand(int argc, char** argv) {
  return argc == 4 && strcmp(argv[0], "/c") == 0 &&
         strcmp(argv[1], "start") == 0 && strcmp(argv[2], "explorer") == 0 &&
         argv[3][0] != '\0';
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
