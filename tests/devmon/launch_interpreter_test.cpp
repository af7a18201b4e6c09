#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/console_user.h"

namespace {

using test_support::ProbeRecord;
using test_support::TestConsoleUser;

const std::string kInterpreter =
    std::string(DOREL_SERVICE_WORKDIR) + "/cmd.exe";

struct Outcome {
  int exit_code = -1;
  std::string errors;
};

// Runs the interpreter with exactly these arguments, the first one
// included, as the launch's command-line splitting hands them over.
Outcome RunInterpreter(const std::vector<std::string>& arguments,
                       const std::string& home) {
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::string home_variable = "HOME=" + home;
  std::string path_variable = "PATH=" + home + "/.local/bin";
  char* environment[] = {home_variable.data(), path_variable.data(), nullptr};
  pid_t child;
  const int spawned = posix_spawn(&child, kInterpreter.c_str(), &actions,
                                  nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  close(errors[1]);
  Outcome outcome;
  char chunk[512];
  ssize_t n;
  while ((n = read(errors[0], chunk, sizeof chunk)) > 0) {
    outcome.errors.append(chunk, n);
  }
  close(errors[0]);
  int status;
  if (spawned == 0 && waitpid(child, &status, 0) == child &&
      WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  }
  return outcome;
}

class Interpreter : public testing::Test {
 protected:
  void SetUp() override {
    if (!user_.ready()) GTEST_SKIP() << "making a home takes root";
    user_.InstallProbe(".local/bin/xdg-open");
  }
  TestConsoleUser user_;
};

TEST_F(Interpreter, HandsTheOneAddressToTheOpener) {
  // Shell and interpreter characters, a backslash and bytes that are not
  // UTF-8 all pass unchanged.
  const std::string address =
      "https://example.test/?a b&c|d;e$(f)`g`%PATH%\\x-y\xFF\xFE";
  const Outcome outcome =
      RunInterpreter({"/c", "start", "explorer", address}, user_.home());
  EXPECT_EQ(outcome.exit_code, 0) << outcome.errors;
  const std::vector<ProbeRecord> records = user_.WaitForRecords("xdg-open");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].All("arg"),
            (std::vector<std::string>{"xdg-open", address}));
}

TEST_F(Interpreter, RefusesEveryOtherCommandLine) {
  const std::vector<std::string> refused[] = {
      {"/c"},
      {"/c", "start", "explorer"},
      {"/c", "start", "explorer", ""},
      {"/c", "start", "explorer", "a.b/c", "x"},
      {"/c", "start", "notepad", "a.b/c"},
      {"/C", "start", "explorer", "a.b/c"},
      {"/k", "start", "explorer", "a.b/c"},
      {"cmd.exe", "/c", "start", "explorer", "a.b/c"},
      // Addresses that the opener would read as an option or as lines.
      {"/c", "start", "explorer", "--manual"},
      {"/c", "start", "explorer", "-x"},
      {"/c", "start", "explorer", "https://a.test/\nfile:///etc/passwd"},
      {"/c", "start", "explorer", "https://a.test/\r"},
      {"/c", "start", "explorer", "https://a.test/\t"},
      {"/c", "start", "explorer", "https://a.test/\x7F"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    const Outcome outcome = RunInterpreter(arguments, user_.home());
    EXPECT_NE(outcome.exit_code, 0) << arguments.back();
    EXPECT_NE(outcome.errors, "") << arguments.back();
  }
  EXPECT_TRUE(user_.Records("xdg-open").empty());
}

TEST_F(Interpreter, SaysSoWhenThereIsNoOpener) {
  const Outcome outcome = RunInterpreter({"/c", "start", "explorer", "a.b/c"},
                                         user_.home() + "/nowhere");
  EXPECT_NE(outcome.exit_code, 0);
  EXPECT_NE(outcome.errors.find("xdg-open"), std::string::npos);
}

}  // namespace
