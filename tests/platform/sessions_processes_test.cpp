#include "platform/sessions_processes.h"

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/handle.h"
#include "platform/last_error.h"
#include "tests/common/console_user.h"

namespace {

using namespace platform;
using test_support::OpenDescriptorCount;
using test_support::ProbeRecord;
using test_support::TestConsoleUser;

// True when this process has no child at all, ended or running.
bool HasNoChildren() {
  int status;
  return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

std::vector<std::string> EntriesOf(const char16_t* block) {
  std::vector<std::string> entries;
  for (const char16_t* p = block; *p != u'\0'; ++p) {
    std::string entry;
    for (; *p != u'\0'; ++p) entry += static_cast<char>(*p);  // ASCII here
    entries.push_back(entry);
  }
  return entries;
}

class SessionsProcesses : public testing::Test {
 protected:
  void SetUp() override {
    if (!user_.ready()) GTEST_SKIP() << "making a user takes root";
    handles_ = OpenHandleCount();
    descriptors_ = OpenDescriptorCount();
    blocks_ = OpenEnvironmentBlockCount();
  }
  void TearDown() override {
    if (!user_.ready()) return;
    EXPECT_EQ(OpenHandleCount(), handles_);
    EXPECT_EQ(OpenDescriptorCount(), descriptors_);
    EXPECT_EQ(OpenEnvironmentBlockCount(), blocks_);
    EXPECT_TRUE(HasNoChildren());
  }

  HANDLE UserToken() {
    HANDLE token = nullptr;
    EXPECT_TRUE(WTSQueryUserToken(WTSGetActiveConsoleSessionId(), &token));
    return token;
  }

  // Starts application as the console user with the user's environment.
  BOOL Start(const char* application, const char* command_line,
             PROCESS_INFORMATION& process, LPCSTR directory = nullptr) {
    HANDLE token = UserToken();
    LPVOID environment = nullptr;
    EXPECT_TRUE(CreateEnvironmentBlock(&environment, token, FALSE));
    std::string line = command_line != nullptr ? command_line : "";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    const BOOL created = CreateProcessAsUserA(
        token, application, command_line != nullptr ? line.data() : nullptr,
        nullptr, nullptr, FALSE,
        CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT,
        environment, directory, &startup, &process);
    const DWORD error = GetLastError();
    DestroyEnvironmentBlock(environment);
    CloseHandle(token);
    SetLastError(error);
    return created;
  }

  TestConsoleUser user_;
  size_t handles_ = 0, descriptors_ = 0, blocks_ = 0;
};

TEST_F(SessionsProcesses, TheNamedUserIsTheConsoleUser) {
  EXPECT_EQ(WTSGetActiveConsoleSessionId(), kNamedConsoleUserSession);
  HANDLE token = UserToken();
  ASSERT_NE(token, nullptr);
  HANDLE primary = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr,
                               SecurityIdentification, TokenPrimary, &primary));
  EXPECT_NE(primary, token);
  EXPECT_TRUE(CloseHandle(token));
  EXPECT_TRUE(CloseHandle(primary));

  HANDLE other = nullptr;
  EXPECT_FALSE(WTSQueryUserToken(kNamedConsoleUserSession + 1, &other));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  EXPECT_EQ(other, nullptr);

  setenv(kConsoleUserVariable, "dorel-nobody-such", 1);
  EXPECT_FALSE(WTSQueryUserToken(WTSGetActiveConsoleSessionId(), &other));
  EXPECT_EQ(other, nullptr);
}

TEST(ConsoleSession, NobodyAtTheConsoleGivesNoToken) {
  unsetenv(kConsoleUserVariable);
  if (WTSGetActiveConsoleSessionId() != kNoConsoleSession) {
    GTEST_SKIP() << "someone is logged on at seat0";
  }
  HANDLE token = nullptr;
  EXPECT_FALSE(WTSQueryUserToken(kNoConsoleSession, &token));
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  EXPECT_EQ(token, nullptr);
}

TEST_F(SessionsProcesses, TheEnvironmentIsTheUsersNotTheServices) {
  setenv("DOREL_SERVICE_ONLY", "1", 1);
  user_.WriteFile(".local/bin/placeholder", "", 0644);
  HANDLE token = UserToken();
  LPVOID block = nullptr;
  ASSERT_TRUE(CreateEnvironmentBlock(&block, token, FALSE));
  EXPECT_EQ(OpenEnvironmentBlockCount(), blocks_ + 1);
  const std::vector<std::string> entries =
      EntriesOf(static_cast<const char16_t*>(block));
  const auto has = [&entries](const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
  };
  EXPECT_TRUE(has("HOME=" + user_.home()));
  EXPECT_TRUE(has("USER=" + user_.name()));
  EXPECT_TRUE(has("LOGNAME=" + user_.name()));
  EXPECT_TRUE(has("SHELL=/bin/sh"));
  EXPECT_TRUE(
      has("PATH=" + user_.home() + "/.local/bin:/usr/local/bin:/usr/bin:/bin"));
  for (const std::string& entry : entries) {
    EXPECT_NE(entry.rfind("DOREL_", 0), 0u) << entry;
  }
  EXPECT_TRUE(DestroyEnvironmentBlock(block));
  CloseHandle(token);
  unsetenv("DOREL_SERVICE_ONLY");
}

TEST_F(SessionsProcesses, TheProgramRunsAsTheUserWithNothingOfTheService) {
  setenv("DOREL_SERVICE_ONLY", "1", 1);
  const std::string program = user_.InstallProbe("program");
  // A descriptor that the service leaves inheritable still stays behind.
  const int inheritable = open("/dev/null", O_RDONLY);
  ASSERT_GE(inheritable, 0);
  PROCESS_INFORMATION process{};
  const std::string line = "program \"a b\" c\\\"d & e|f";
  ASSERT_TRUE(Start(program.c_str(), line.c_str(), process));
  close(inheritable);
  EXPECT_TRUE(HasNoChildren());  // no zombie, and nothing to wait for

  const std::vector<ProbeRecord> records = user_.WaitForRecords("program");
  ASSERT_EQ(records.size(), 1u);
  const ProbeRecord& record = records[0];
  EXPECT_EQ(record.One("pid"), std::to_string(process.dwProcessId));
  EXPECT_EQ(record.One("uid"), std::to_string(user_.uid()));
  EXPECT_EQ(record.One("euid"), std::to_string(user_.uid()));
  EXPECT_EQ(record.One("gid"), std::to_string(user_.gid()));
  EXPECT_EQ(record.All("group"),
            std::vector<std::string>{std::to_string(user_.gid())});
  EXPECT_EQ(record.All("arg"),
            (std::vector<std::string>{"program", "a b", "c\"d", "&", "e|f"}));
  EXPECT_EQ(record.One("session_leader"), "yes");
  EXPECT_EQ(record.All("stream"),
            (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null"}));
  EXPECT_EQ(record.All("fd"), std::vector<std::string>{});
  char directory[PATH_MAX];
  EXPECT_EQ(record.One("cwd"), getcwd(directory, sizeof directory));
  const std::vector<std::string> environment = record.All("env");
  EXPECT_NE(
      std::find(environment.begin(), environment.end(), "HOME=" + user_.home()),
      environment.end());
  for (const std::string& entry : environment) {
    EXPECT_NE(entry.rfind("DOREL_", 0), 0u) << entry;
  }
  EXPECT_TRUE(CloseHandle(process.hProcess));
  EXPECT_TRUE(CloseHandle(process.hThread));
  unsetenv("DOREL_SERVICE_ONLY");
}

TEST_F(SessionsProcesses, WithoutACommandLineTheProgramGetsItsPathAlone) {
  const std::string program = user_.InstallProbe("bin/alone");
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(Start(program.c_str(), nullptr, process));
  const std::vector<ProbeRecord> records = user_.WaitForRecords("alone");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].All("arg"), std::vector<std::string>{program});
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
}

TEST_F(SessionsProcesses, TheApplicationIsTakenFromTheCurrentDirectory) {
  user_.InstallProbe("here");
  PROCESS_INFORMATION process{};
  // Named relative to the directory it starts in; never looked up on PATH.
  ASSERT_TRUE(Start("here", nullptr, process, user_.home().c_str()));
  const std::vector<ProbeRecord> records = user_.WaitForRecords("here");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].One("cwd"), user_.home());
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);

  EXPECT_FALSE(Start("sh", "sh -c true", process, user_.home().c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(SessionsProcesses, WhatCannotRunIsReportedBeforeTheCallReturns) {
  const std::string text = user_.WriteFile("notes.txt", "hello\n", 0644);
  const std::string script = user_.WriteFile("notes.run", "hello\n", 0755);
  const struct {
    std::string application;
    DWORD error;
  } cases[] = {
      {user_.home() + "/missing", ERROR_FILE_NOT_FOUND},
      {text + "/below", ERROR_PATH_NOT_FOUND},
      {user_.home(), ERROR_ACCESS_DENIED},
      {text, ERROR_ACCESS_DENIED},
      {script, ERROR_BAD_EXE_FORMAT},
  };
  for (const auto& c : cases) {
    PROCESS_INFORMATION process{};
    EXPECT_FALSE(Start(c.application.c_str(), nullptr, process))
        << c.application;
    EXPECT_EQ(GetLastError(), c.error) << c.application;
    EXPECT_EQ(process.hProcess, nullptr);
    EXPECT_TRUE(HasNoChildren());
  }
}

TEST_F(SessionsProcesses, FileAttributesTellFoldersFromFiles) {
  const std::string text = user_.WriteFile("notes.txt", "hello\n", 0644);
  const std::u16string home(user_.home().begin(), user_.home().end());
  const std::u16string file(text.begin(), text.end());
  EXPECT_EQ(GetFileAttributesW(home.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW((home + u"/missing").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
