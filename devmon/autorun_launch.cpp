#include "devmon/autorun_launch.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/handle.h"
#include "platform/sessions_processes.h"

namespace devmon {
namespace {

using namespace platform;

constexpr const char* kInterpreter = "cmd.exe";
constexpr size_t kCommandLineSize = 1024;
// Shorter texts cannot be an address worth opening.
constexpr size_t kShortestAddress = 5;

struct HandleCloser {
  void operator()(KernelObject* handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<KernelObject, HandleCloser>;

struct EnvironmentDestroyer {
  void operator()(void* block) const { DestroyEnvironmentBlock(block); }
};
using OwnedEnvironment = std::unique_ptr<void, EnvironmentDestroyer>;

bool LaunchAddress(const char* text) {
  if (strlen(text) < kShortestAddress) return false;
  // A well-formed address never holds a quote, and one would end the
  // quoted argument early.
  if (strchr(text, '"') != nullptr) return false;
  // Backslashes that end the address would escape the closing quote;
  // doubled, they stand for themselves.
  size_t trailing = 0;
  for (size_t end = strlen(text); end > 0 && text[end - 1] == '\\'; --end) {
    ++trailing;
  }
  const std::string backslashes(trailing, '\\');
  char command_line[kCommandLineSize];
  const int length =
      snprintf(command_line, sizeof command_line, "/c start explorer \"%s%s\"",
               text, backslashes.c_str());
  // An address too long for the command line is refused whole rather
  // than opened cut short.
  if (length < 0 || static_cast<size_t>(length) >= sizeof command_line) {
    return false;
  }
  return RunInConsoleSession(false, kInterpreter, command_line);
}

bool LaunchProgram(const char* path) {
  const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (units <= 0) return false;
  std::vector<char16_t> wide(units);
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), units) != units) {
    return false;
  }
  if (GetFileAttributesW(wide.data()) == INVALID_FILE_ATTRIBUTES) return false;
  return RunInConsoleSession(true, path, nullptr);
}

}  // namespace

bool LaunchAutoRunUrl(const char* text, int32_t launch_mode) {
  if (text == nullptr) return false;
  switch (launch_mode & 0xFF) {
    case 0:
      return LaunchAddress(text);
    case 1:
      return LaunchProgram(text);
    default:
      return false;
  }
}

bool RunInConsoleSession(bool show, const char* application,
                         const char* command_line) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};

  const DWORD session = WTSGetActiveConsoleSessionId();
  HANDLE user_token = nullptr;
  if (!WTSQueryUserToken(session, &user_token) || user_token == nullptr) {
    return false;
  }
  OwnedHandle user(user_token);

  HANDLE primary_token = nullptr;
  if (!DuplicateTokenEx(user.get(), MAXIMUM_ALLOWED, nullptr,
                        SecurityIdentification, TokenPrimary, &primary_token)) {
    return false;
  }
  OwnedHandle primary(primary_token);
  user.reset();

  LPVOID environment_block = nullptr;
  if (!CreateEnvironmentBlock(&environment_block, primary.get(), FALSE)) {
    return false;
  }
  OwnedEnvironment environment(environment_block);

  // The process creation may write into its command line.
  std::vector<char> writable_command_line;
  if (command_line != nullptr) {
    writable_command_line.assign(command_line,
                                 command_line + strlen(command_line) + 1);
  }
  const DWORD flags = (show ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW) |
                      NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT;
  const BOOL created = CreateProcessAsUserA(
      primary.get(), application,
      command_line != nullptr ? writable_command_line.data() : nullptr, nullptr,
      nullptr, FALSE, flags, environment.get(), nullptr, &startup, &process);
  environment.reset();
  primary.reset();
  if (!created) return false;

  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}

}  // namespace devmon
