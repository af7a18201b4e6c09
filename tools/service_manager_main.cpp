// dorel-service-manager: a small foreground service manager for machines
// without systemd. It registers the service in the registry hive, runs its
// executable with a notify socket of its own, prints every status report
// as one line, turns Ctrl-C and SIGTERM into the stop control, and sends
// any other control code to the running service.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "platform/machine_root.h"
#include "platform/service_control.h"
#include "tools/notify_socket.h"
#include "tools/service_registration.h"

namespace {

using namespace service_manager;
using Clock = std::chrono::steady_clock;

constexpr const char16_t* kServiceName = u"DorelWebSocket";
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// After the stop control, the service gets this long before it is killed.
constexpr std::chrono::seconds kStopTimeout{10};

const char kUsage[] =
    "usage: dorel-service-manager register\n"
    "       dorel-service-manager unregister\n"
    "       dorel-service-manager run [--working-directory DIR] EXECUTABLE\n"
    "       dorel-service-manager control CODE\n"
    "\n"
    "register and unregister enter the service DorelWebSocket in the\n"
    "registry hive of the machine root, $DOREL_MACHINE_ROOT (default\n"
    "/var/lib/dorel). run starts EXECUTABLE in the foreground (working\n"
    "directory: DIR, else the executable's folder), prints each status\n"
    "report, and stops it on Ctrl-C or SIGTERM; its exit status is 0 when\n"
    "the service stopped cleanly after the stop control. control sends a\n"
    "control code (1 stop, 2 pause, 3 continue, 4 interrogate, 5 shutdown,\n"
    "128-255 the service's own) to the service that run started.\n";

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  std::fputs("dorel-service-manager: ", stdout);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int Usage(const char* what) {
  std::fprintf(stderr, "dorel-service-manager: %s\n\n%s", what, kUsage);
  return kExitUsage;
}

// Where run keeps the service's process id for control.
std::string PidFile() { return platform::MachineRoot() + "/run/service.pid"; }

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start)
      .count();
}

int Register(bool add) {
  std::string error;
  const bool done = add ? RegisterService(kServiceName, error)
                        : UnregisterService(kServiceName, error);
  if (!done) {
    std::fprintf(stderr, "dorel-service-manager: %s\n", error.c_str());
    return kExitFailure;
  }
  Say("DorelWebSocket %s in %s", add ? "registered" : "unregistered",
      platform::MachineRoot().c_str());
  return 0;
}

std::string RunningExecutable(pid_t pid) {
  char path[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = readlink(link.c_str(), path, sizeof path);
  return n > 0 && static_cast<size_t>(n) < sizeof path
             ? std::string(path, static_cast<size_t>(n))
             : std::string();
}

int Control(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long code = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 ||
      code > 0xFFFFFFFFul) {
    return Usage("a control code is a number from 0 to 4294967295");
  }
  // The file holds the process id and the executable's path. A process
  // that has the id now but runs something else is not the service: a
  // control signal would end it.
  char buffer[4200] = {};
  const platform::FileDescriptor file(
      open(PidFile().c_str(), O_RDONLY | O_CLOEXEC));
  const ssize_t n =
      file.valid() ? read(file.get(), buffer, sizeof buffer - 1) : -1;
  char* executable = nullptr;
  const long pid = n > 0 ? std::strtol(buffer, &executable, 10) : 0;
  if (pid <= 0 || *executable != '\n' ||
      RunningExecutable(static_cast<pid_t>(pid)) + "\n" != executable + 1) {
    std::fprintf(stderr, "dorel-service-manager: no running service in %s\n",
                 platform::MachineRoot().c_str());
    return kExitFailure;
  }
  if (!platform::SendServiceControl(static_cast<pid_t>(pid),
                                    static_cast<platform::DWORD>(code))) {
    std::fprintf(stderr, "dorel-service-manager: cannot reach process %ld\n",
                 pid);
    return kExitFailure;
  }
  return 0;
}

// One line per report: the state's name and every field of the record.
void PrintReport(const Notification& notification, Clock::time_point start) {
  platform::SERVICE_STATUS status{};
  if (!platform::ParseStatusReport(notification.text, &status)) {
    Say("a notification without a status record, ignored");
    return;
  }
  std::string flags;
  std::string value;
  if (platform::FindNotifyField(notification.text, "READY", &value)) {
    flags += " READY=" + value;
  }
  if (platform::FindNotifyField(notification.text, "STOPPING", &value)) {
    flags += " STOPPING=" + value;
  }
  const char* name = platform::ServiceStateName(status.dwCurrentState);
  Say("%s (%u): type %u, controls accepted %u, exit codes %u/%u, "
      "check point %u, wait hint %u ms%s [+%.1f ms]",
      *name != '\0' ? name : "unknown state", status.dwCurrentState,
      status.dwServiceType, status.dwControlsAccepted, status.dwWin32ExitCode,
      status.dwServiceSpecificExitCode, status.dwCheckPoint, status.dwWaitHint,
      flags.c_str(), MillisecondsSince(start));
}

pid_t StartService(const std::string& executable, const std::string& directory,
                   const std::string& socket, const sigset_t& original_mask) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: its own process group, so that Ctrl-C in the terminal
  // reaches the manager alone, and the stop control should the manager die.
  // The stop and the other controls wait in the kernel until the service
  // takes them: before its own code runs, their default action would end it
  // without a report.
  sigset_t held;
  const sigset_t controls = platform::ServiceControlSignals();
  sigorset(&held, &original_mask, &controls);
  sigprocmask(SIG_SETMASK, &held, nullptr);
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (chdir(directory.c_str()) != 0) {
    std::fprintf(stderr, "dorel-service-manager: cannot enter %s: %s\n",
                 directory.c_str(), std::strerror(errno));
    _exit(127);
  }
  setenv("NOTIFY_SOCKET", socket.c_str(), 1);
  char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
  execv(executable.c_str(), argv);
  std::fprintf(stderr, "dorel-service-manager: cannot run %s: %s\n",
               executable.c_str(), std::strerror(errno));
  _exit(127);
}

class PidFileEntry {
 public:
  PidFileEntry(pid_t pid, const std::string& executable) {
    const std::string text = std::to_string(pid) + "\n" + executable + "\n";
    written_ =
        platform::MakePrivateDirectory(platform::MachineRoot() + "/run") &&
        platform::ReplaceFile(PidFile(), text.data(), text.size()) ==
            platform::FileWrite::kOk;
  }
  ~PidFileEntry() {
    if (written_) unlink(PidFile().c_str());
  }
  PidFileEntry(const PidFileEntry&) = delete;
  PidFileEntry& operator=(const PidFileEntry&) = delete;

 private:
  bool written_ = false;
};

std::string Absolute(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

int Run(const std::string& executable_argument,
        const std::string& directory_argument) {
  const Clock::time_point start = Clock::now();
  const std::string executable = Absolute(executable_argument);
  if (executable.empty() || access(executable.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "dorel-service-manager: %s is no executable\n",
                 executable_argument.c_str());
    return kExitFailure;
  }
  const std::string directory =
      directory_argument.empty()
          ? executable.substr(0, std::max<size_t>(executable.rfind('/'), 1))
          : directory_argument;

  NotifySocket notify;
  if (!notify.valid()) {
    std::fprintf(stderr, "dorel-service-manager: no notify socket: %s\n",
                 std::strerror(errno));
    return kExitFailure;
  }
  // Signals are read from a descriptor, beside the reports. A shell that
  // starts the manager in the background makes it ignore SIGINT, which
  // would then never arrive.
  signal(SIGINT, SIG_DFL);
  sigset_t handled, original;
  sigemptyset(&handled);
  sigaddset(&handled, SIGINT);
  sigaddset(&handled, SIGTERM);
  sigaddset(&handled, SIGCHLD);
  sigprocmask(SIG_BLOCK, &handled, &original);
  const platform::FileDescriptor signals(
      signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK));

  const pid_t pid =
      StartService(executable, directory, notify.path(), original);
  if (pid < 0) {
    std::fprintf(stderr, "dorel-service-manager: cannot start: %s\n",
                 std::strerror(errno));
    return kExitFailure;
  }
  const PidFileEntry pidFile(pid, executable);
  Say("started %s (process %d, working directory %s)", executable.c_str(),
      static_cast<int>(pid), directory.c_str());

  bool stopSent = false, killed = false, stopped = false;
  Clock::time_point stopSentAt;
  // Reports of the main process only, as systemd's NotifyAccess=main.
  const auto readReports = [&] {
    while (const auto notification =
               notify.Receive(std::chrono::milliseconds(0))) {
      if (notification->sender != pid) continue;
      PrintReport(*notification, start);
      platform::SERVICE_STATUS status{};
      if (platform::ParseStatusReport(notification->text, &status) &&
          status.dwCurrentState == platform::SERVICE_STOPPED) {
        stopped = true;
        if (stopSent) {
          Say("stopped %.1f ms after the stop control",
              MillisecondsSince(stopSentAt));
        }
      }
    }
  };
  int exitStatus = -1;
  while (exitStatus < 0) {
    pollfd ready[2] = {{notify.fd(), POLLIN, 0}, {signals.get(), POLLIN, 0}};
    poll(ready, 2, stopSent ? 100 : -1);
    readReports();
    signalfd_siginfo info;
    while (read(signals.get(), &info, sizeof info) == sizeof info) {
      if (info.ssi_signo == SIGCHLD) continue;
      if (!stopSent) {
        Say("stop control");
        stopSent = true;
        stopSentAt = Clock::now();
        kill(pid, SIGTERM);
      } else if (!killed) {
        Say("stop asked again: killing the service");
        kill(pid, SIGKILL);
        killed = true;
      }
    }
    if (stopSent && !killed && Clock::now() - stopSentAt > kStopTimeout) {
      Say("no SERVICE_STOPPED within %lld s: killing the service",
          static_cast<long long>(kStopTimeout.count()));
      kill(pid, SIGKILL);
      killed = true;
    }
    int wstatus = 0;
    if (waitpid(pid, &wstatus, WNOHANG) == pid) {
      exitStatus =
          WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
      readReports();  // those sent just before the end
    }
  }

  const bool clean = stopped && exitStatus == 0 && stopSent && !killed;
  if (clean) {
    Say("the service stopped cleanly");
  } else if (!stopped) {
    Say("the service ended (status %d) without reporting SERVICE_STOPPED",
        exitStatus);
  } else if (!stopSent) {
    Say("the service stopped by itself (status %d)", exitStatus);
  } else {
    Say("the service ended with status %d", exitStatus);
  }
  return clean ? 0 : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("a command is needed");
  const std::string& command = args[0];
  if (command == "register" && args.size() == 1) return Register(true);
  if (command == "unregister" && args.size() == 1) return Register(false);
  if (command == "control" && args.size() == 2) return Control(args[1]);
  if (command == "run") {
    if (args.size() == 2) return Run(args[1], {});
    if (args.size() == 4 && args[1] == "--working-directory") {
      return Run(args[3], args[2]);
    }
  }
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return Usage("unknown command or wrong arguments");
}
