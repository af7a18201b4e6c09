#include "platform/sessions_processes.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/command_line.h"
#include "platform/file_descriptor.h"
#include "platform/handle.h"
#include "platform/last_error.h"

extern char** environ;

namespace platform {
namespace {

// Who a token stands for, and what of their session the environment needs.
struct SessionUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::string name;
  std::string home;
  std::string shell;
  std::string display;  // empty when the session has none
};

class TokenObject : public KernelObject {
 public:
  explicit TokenObject(SessionUser user) : user(std::move(user)) {}
  const SessionUser user;
};

class ProcessObject : public KernelObject {};
class ProcessThreadObject : public KernelObject {};

std::atomic<size_t> open_environment_blocks{0};

std::optional<SessionUser> LookUpUser(const passwd& entry) {
  SessionUser user;
  user.uid = entry.pw_uid;
  user.gid = entry.pw_gid;
  user.name = entry.pw_name;
  user.home = entry.pw_dir;
  user.shell = entry.pw_shell != nullptr && *entry.pw_shell != '\0'
                   ? entry.pw_shell
                   : "/bin/sh";
  int count = 16;
  for (;;) {
    user.groups.resize(count);
    const int previous = count;
    if (getgrouplist(user.name.c_str(), user.gid, user.groups.data(), &count) >=
        0) {
      user.groups.resize(count);
      return user;
    }
    if (count <= previous) return std::nullopt;
  }
}

// The password entry of a user, by name when `name` is set, else by uid.
std::optional<SessionUser> FindUser(const char* name, uid_t uid) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 1024;
  for (;;) {
    std::vector<char> buffer(size);
    passwd entry;
    passwd* found = nullptr;
    const int error =
        name != nullptr
            ? getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found)
            : getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) {
      size *= 2;
      continue;
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return LookUpUser(entry);
  }
}

const char* NamedConsoleUser() {
  const char* name = getenv(kConsoleUserVariable);
  return name != nullptr && *name != '\0' ? name : nullptr;
}

// The logind session that is active on seat0, as its number. A session
// that logind names otherwise ("c1") has no number to stand for it and
// counts as nobody at the console.
std::optional<DWORD> ActiveSeatSession() {
  char* text = nullptr;
  if (sd_seat_get_active("seat0", &text, nullptr) < 0 || text == nullptr) {
    return std::nullopt;
  }
  const std::unique_ptr<char, decltype(&free)> owner(text, free);
  char* end = nullptr;
  errno = 0;
  const unsigned long number = strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || number >= kNoConsoleSession)
    return std::nullopt;
  return static_cast<DWORD>(number);
}

std::optional<SessionUser> SessionUserOf(DWORD session_id) {
  if (const char* name = NamedConsoleUser()) {
    if (session_id != kNamedConsoleUserSession) return std::nullopt;
    return FindUser(name, 0);
  }
  const std::string session = std::to_string(session_id);
  // A greeter or a lock screen holds the seat with no one logged on.
  char* session_class = nullptr;
  const bool logged_on =
      sd_session_get_class(session.c_str(), &session_class) >= 0 &&
      session_class != nullptr && strncmp(session_class, "user", 4) == 0;
  free(session_class);
  if (!logged_on) return std::nullopt;
  uid_t uid;
  if (sd_session_get_uid(session.c_str(), &uid) < 0) return std::nullopt;
  std::optional<SessionUser> user = FindUser(nullptr, uid);
  char* display = nullptr;
  if (user && sd_session_get_display(session.c_str(), &display) >= 0 &&
      display != nullptr) {
    user->display = display;
  }
  free(display);
  return user;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsSocket(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// What a login of the user would set, plus the session's display and
// runtime services where they exist.
std::vector<std::string> EnvironmentOf(const SessionUser& user) {
  std::vector<std::string> variables = {
      "HOME=" + user.home, "USER=" + user.name, "LOGNAME=" + user.name,
      "SHELL=" + user.shell};

  // The user's own program folders first, as a login profile adds them.
  std::string path;
  for (const char* folder : {"/.local/bin", "/bin"}) {
    if (IsDirectory(user.home + folder)) path += user.home + folder + ":";
  }
  path += user.uid == 0
              ? "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
              : "/usr/local/bin:/usr/bin:/bin";
  variables.push_back("PATH=" + path);

  const std::string runtime = "/run/user/" + std::to_string(user.uid);
  if (IsDirectory(runtime)) {
    variables.push_back("XDG_RUNTIME_DIR=" + runtime);
    if (IsSocket(runtime + "/bus")) {
      variables.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime +
                          "/bus");
    }
    if (IsSocket(runtime + "/wayland-0")) {
      variables.push_back("WAYLAND_DISPLAY=wayland-0");
    }
  }
  if (!user.display.empty()) variables.push_back("DISPLAY=" + user.display);
  return variables;
}

const TokenObject* TokenOf(HANDLE handle) {
  return dynamic_cast<const TokenObject*>(handle);
}

// The entries of an environment block: UTF-16 or 8-bit texts, each ending
// in a terminator, the last one followed by a second terminator.
std::optional<std::vector<std::string>> EntriesOf(LPVOID block, bool wide) {
  std::vector<std::string> entries;
  if (!wide) {
    for (const char* p = static_cast<const char*>(block); *p != '\0';
         p += strlen(p) + 1) {
      entries.emplace_back(p);
    }
    return entries;
  }
  for (const char16_t* p = static_cast<const char16_t*>(block); *p != u'\0';) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, p, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::nullopt;
    std::string entry(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, p, -1, entry.data(), bytes, nullptr,
                        nullptr);
    entry.pop_back();  // the terminator
    entries.push_back(entry);
    while (*p != u'\0') ++p;
    ++p;
  }
  return entries;
}

DWORD ErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What the children tell the caller through the report pipe: the started
// program's process id, or the error that stopped the start.
struct Report {
  enum Kind : int { kStarted, kFailed } kind;
  int value;
};

void SendReport(int fd, Report::Kind kind, int value) {
  const Report report{kind, value};
  // One write of less than PIPE_BUF bytes: never interleaved with the
  // other child's.
  while (write(fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

// Everything the started program needs, made before the fork: the child
// of a threaded process may only make system calls.
struct StartPlan {
  const char* path;
  char* const* arguments;
  char* const* environment;
  const char* directory;
  const SessionUser* user;
  bool switch_user;
  int report_fd;
};

[[noreturn]] void Fail(int report_fd) {
  SendReport(report_fd, Report::kFailed, errno);
  _exit(127);
}

// Runs in the grandchild: becomes the user, leaves the service's session,
// terminal, signals, output and descriptors behind, and runs the program.
[[noreturn]] void StartProgram(const StartPlan& plan) {
  setsid();

  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction fallback;
  memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &fallback, nullptr);
  }

  if (plan.switch_user) {
    const SessionUser& user = *plan.user;
    if (setgroups(user.groups.size(), user.groups.data()) != 0 ||
        setgid(user.gid) != 0 || setuid(user.uid) != 0) {
      Fail(plan.report_fd);
    }
  }
  if (plan.directory != nullptr && chdir(plan.directory) != 0) {
    Fail(plan.report_fd);
  }

  const int null_device = open("/dev/null", O_RDWR);
  if (null_device < 0) Fail(plan.report_fd);
  for (int stream = 0; stream < 3; ++stream) {
    if (dup2(null_device, stream) < 0) Fail(plan.report_fd);
  }
  if (null_device > 2) close(null_device);

  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    rlimit limit;
    const int last =
        getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            ? static_cast<int>(limit.rlim_cur)
            : 65536;
    for (int fd = 3; fd < last; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }

  execve(plan.path, plan.arguments, plan.environment);
  Fail(plan.report_fd);
}

// A pipe whose ends are both above the standard streams, so that pointing
// those at /dev/null in the child never closes the report end.
bool MakeReportPipe(FileDescriptor& read_end, FileDescriptor& write_end) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  read_end.Reset(ends[0]);
  write_end.Reset(ends[1]);
  for (FileDescriptor* end : {&read_end, &write_end}) {
    if (end->get() > 2) continue;
    const int moved = fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return false;
    end->Reset(moved);
  }
  return true;
}

}  // namespace

DWORD WTSGetActiveConsoleSessionId() {
  if (NamedConsoleUser() != nullptr) return kNamedConsoleUserSession;
  return ActiveSeatSession().value_or(kNoConsoleSession);
}

BOOL WTSQueryUserToken(DWORD session_id, HANDLE* token) {
  if (token == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = nullptr;
  std::optional<SessionUser> user = SessionUserOf(session_id);
  if (!user) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  *token = new TokenObject(std::move(*user));
  return TRUE;
}

BOOL DuplicateTokenEx(HANDLE existing_token, DWORD, SECURITY_ATTRIBUTES*,
                      SECURITY_IMPERSONATION_LEVEL, TOKEN_TYPE,
                      HANDLE* new_token) {
  const TokenObject* existing = TokenOf(existing_token);
  if (existing == nullptr || new_token == nullptr) {
    SetLastError(existing == nullptr ? ERROR_INVALID_HANDLE
                                     : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *new_token = new TokenObject(existing->user);
  return TRUE;
}

BOOL CreateEnvironmentBlock(LPVOID* environment, HANDLE token, BOOL inherit) {
  const TokenObject* owner = TokenOf(token);
  // Merging the caller's own environment in is never asked for here.
  if (environment == nullptr || owner == nullptr || inherit) {
    SetLastError(owner == nullptr ? ERROR_INVALID_HANDLE
                                  : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string block;
  for (const std::string& variable : EnvironmentOf(owner->user)) {
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, variable.c_str(), -1, nullptr, 0);
    // Bytes that are not UTF-8 come through as U+FFFD, as on Windows.
    if (units <= 0) continue;
    std::u16string wide(units, u'\0');
    MultiByteToWideChar(CP_UTF8, 0, variable.c_str(), -1, wide.data(), units);
    block += wide;  // its terminator included
  }
  block += u'\0';
  char16_t* copy = new char16_t[block.size()];
  std::copy(block.begin(), block.end(), copy);
  ++open_environment_blocks;
  *environment = copy;
  return TRUE;
}

BOOL DestroyEnvironmentBlock(LPVOID environment) {
  if (environment == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  delete[] static_cast<char16_t*>(environment);
  --open_environment_blocks;
  return TRUE;
}

size_t OpenEnvironmentBlockCount() { return open_environment_blocks.load(); }

// The creation flags come down to one Linux form: both a console of its
// own and no window give a new session without a controlling terminal,
// with the standard streams on /dev/null, detached from the service's
// own output.
BOOL CreateProcessAsUserA(HANDLE token, LPCSTR application, LPSTR command_line,
                          SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL,
                          DWORD creation_flags, LPVOID environment,
                          LPCSTR current_directory, STARTUPINFOA*,
                          PROCESS_INFORMATION* process_information) {
  const TokenObject* owner = TokenOf(token);
  if (owner == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Every caller names the program; finding it from the command line
  // alone is never asked for.
  if (application == nullptr || *application == '\0' ||
      process_information == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }

  std::vector<std::string> arguments =
      command_line != nullptr ? SplitCommandLine(command_line)
                              : std::vector<std::string>{application};
  std::optional<std::vector<std::string>> variables;
  if (environment != nullptr) {
    variables = EntriesOf(environment,
                          (creation_flags & CREATE_UNICODE_ENVIRONMENT) != 0);
  } else {
    variables.emplace();
    for (char** entry = environ; *entry != nullptr; ++entry) {
      variables->emplace_back(*entry);
    }
  }
  if (!variables) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<char*> argument_pointers = PointersTo(arguments);
  std::vector<char*> variable_pointers = PointersTo(*variables);

  FileDescriptor report_read, report_write;
  if (!MakeReportPipe(report_read, report_write)) {
    SetLastError(ErrorOf(errno));
    return FALSE;
  }
  // Root becomes the user; anyone else can only start as themselves.
  const bool switch_user = geteuid() == 0 || owner->user.uid != geteuid() ||
                           owner->user.gid != getegid();
  const StartPlan plan{application,
                       argument_pointers.data(),
                       variable_pointers.data(),
                       current_directory,
                       &owner->user,
                       switch_user,
                       report_write.get()};

  // The child only starts the program and ends at once, so the program
  // is never our child: nobody waits for it, and it leaves no zombie.
  const pid_t child = fork();
  if (child < 0) {
    SetLastError(ErrorOf(errno));
    return FALSE;
  }
  if (child == 0) {
    const pid_t program = fork();
    if (program < 0) Fail(plan.report_fd);
    if (program == 0) StartProgram(plan);
    SendReport(plan.report_fd, Report::kStarted, program);
    _exit(0);
  }
  report_write.Reset();
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }

  // The end of the pipe arrives once the program runs (its copy of the
  // write end closes on exec) or has reported why it could not.
  pid_t program = -1;
  int failure = 0;
  Report report;
  for (;;) {
    const ssize_t got = read(report_read.get(), &report, sizeof report);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof report)) break;
    if (report.kind == Report::kStarted) program = report.value;
    if (report.kind == Report::kFailed) failure = report.value;
  }
  if (failure != 0 || program <= 0) {
    SetLastError(failure != 0 ? ErrorOf(failure) : ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }

  process_information->hProcess = new ProcessObject();
  process_information->hThread = new ProcessThreadObject();
  process_information->dwProcessId = static_cast<DWORD>(program);
  process_information->dwThreadId = static_cast<DWORD>(program);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return INVALID_FILE_ATTRIBUTES;
  std::string name(bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, name.data(), bytes, nullptr,
                      nullptr);
  struct stat info;
  if (stat(name.c_str(), &info) != 0) {
    SetLastError(ErrorOf(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                               : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace platform
