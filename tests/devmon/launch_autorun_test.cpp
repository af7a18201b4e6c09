#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devmon/autorun_launch.h"
#include "platform/handle.h"
#include "platform/sessions_processes.h"
#include "tests/common/console_user.h"
#include "tests/common/stdout_capture.h"

namespace {

using devmon::LaunchAutoRunUrl;
using test_support::OpenDescriptorCount;
using test_support::ProbeRecord;
using test_support::TestConsoleUser;

bool HasNoChildren() {
  int status;
  return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// Every launch, whatever its outcome, leaves no descriptor, token,
// environment block or child behind.
class LeakCheck {
 public:
  LeakCheck()
      : handles_(platform::OpenHandleCount()),
        descriptors_(OpenDescriptorCount()),
        blocks_(platform::OpenEnvironmentBlockCount()) {}
  void Expect(const std::string& what) const {
    EXPECT_EQ(platform::OpenHandleCount(), handles_) << what;
    EXPECT_EQ(OpenDescriptorCount(), descriptors_) << what;
    EXPECT_EQ(platform::OpenEnvironmentBlockCount(), blocks_) << what;
    EXPECT_TRUE(HasNoChildren()) << what;
  }

 private:
  size_t handles_, descriptors_, blocks_;
};

// The launch as the service makes it: from the working directory that
// holds the interpreter, with a user of our own at the console, whose
// desktop opener records what it is given.
class AutoRunLaunch : public testing::Test {
 protected:
  void SetUp() override {
    if (!user_.ready()) GTEST_SKIP() << "making a user takes root";
    ASSERT_NE(getcwd(previous_directory_, sizeof previous_directory_), nullptr);
    // A copy of the built one, so that the user may run it wherever the
    // build tree lies.
    const std::string interpreter = user_.InstallProgram(
        DOREL_SERVICE_WORKDIR "/cmd.exe", "service/cmd.exe");
    workdir_ = interpreter.substr(0, interpreter.rfind('/'));
    ASSERT_EQ(chdir(workdir_.c_str()), 0);
    user_.InstallProbe(".local/bin/xdg-open");
  }
  void TearDown() override {
    if (previous_directory_[0] != '\0') {
      EXPECT_EQ(chdir(previous_directory_), 0);
    }
  }

  // Launches text in mode, checks the result and that nothing is left.
  void Launch(const std::string& text, int32_t mode, bool started) {
    const LeakCheck leaks;
    EXPECT_EQ(LaunchAutoRunUrl(text.c_str(), mode), started)
        << "mode " << mode << ": " << text.substr(0, 60);
    leaks.Expect(text.substr(0, 60));
  }

  // What the opener was given, once it has been started count times.
  std::vector<std::string> OpenedAddresses(size_t count) {
    std::vector<std::string> addresses;
    for (const ProbeRecord& record : user_.WaitForRecords("xdg-open", count)) {
      EXPECT_EQ(record.One("uid"), std::to_string(user_.uid()));
      const std::vector<std::string> arguments = record.All("arg");
      EXPECT_EQ(arguments.size(), 2u);  // its name and one address
      if (arguments.size() == 2) addresses.push_back(arguments[1]);
    }
    std::sort(addresses.begin(), addresses.end());
    return addresses;
  }

  TestConsoleUser user_;
  char previous_directory_[PATH_MAX] = "";
  std::string workdir_;  // the service's working directory
};

TEST_F(AutoRunLaunch, AnAddressReachesTheOpenerAsOneArgument) {
  const std::string marker = user_.home() + "/second-program-ran";
  const std::string ampersand = "https://example.test/?a=1&touch " + marker;
  const std::string longest(1003, 'a');
  const struct {
    std::string text;
    int32_t mode;
    bool started;
    bool opened = started;  // the interpreter handed it to the opener
  } cases[] = {
      {"", 0, false},
      {"a.bc", 0, false},
      {"a.b/c", 0, true},
      {"https://example.test/\"x", 0, false},
      {"\"https://example.test/\"", 0, false},
      {ampersand, 0, true},
      {"https://example.test/|id>out^x<in", 0, true},
      // Backslashes before the closing quote must not escape it.
      {"https://example.test/a\\", 0, true},
      {"https://example.test/b\\\\", 0, true},
      {"https://example.test/c\\d", 0, true},
      // The opener would take these for its options or for two lines.
      {"--manual", 0, true, false},
      {"https://example.test/\nfile:///etc/passwd", 0, true, false},
      // The longest text that the 1024-byte command line holds.
      {longest, 0, true},
      {longest + "b", 0, false},
      {std::string(1023, 'c'), 0, false},
      // Fits only with its last backslash left undoubled.
      {std::string(1002, 'e') + "\\", 0, false},
      // Only the low byte is the mode.
      {"https://example.test/high", 0x100, true},
      {"https://example.test/negative", -256, true},
  };
  std::vector<std::string> opened;
  for (const auto& c : cases) {
    Launch(c.text, c.mode, c.started);
    if (c.opened) opened.push_back(c.text);
  }
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(OpenedAddresses(opened.size()), opened);
  struct stat info;
  EXPECT_NE(stat(marker.c_str(), &info), 0) << "a second program ran";
}

TEST_F(AutoRunLaunch, APathRunsAsTheConsoleUserWithoutArguments) {
  const std::string program = user_.InstallProbe("program");
  const struct {
    std::string text;
    int32_t mode;
    bool started;
  } cases[] = {
      {user_.home() + "/missing", 1, false},
      {user_.home(), 1, false},
      {user_.WriteFile("notes.txt", "hello\n", 0644), 1, false},
      {user_.WriteFile("notes.run", "hello\n", 0755), 1, false},
      {"\xFF\xFE", 1, false},  // not a text of the code page
      {program, 1, true},
      {program, 0x7FFFFF01, true},
  };
  for (const auto& c : cases) Launch(c.text, c.mode, c.started);

  const std::vector<ProbeRecord> records = user_.WaitForRecords("program", 2);
  ASSERT_EQ(records.size(), 2u);
  for (const ProbeRecord& record : records) {
    EXPECT_EQ(record.One("uid"), std::to_string(user_.uid()));
    EXPECT_EQ(record.All("group"),
              std::vector<std::string>{std::to_string(user_.gid())});
    EXPECT_EQ(record.All("arg"), std::vector<std::string>{program});
    EXPECT_EQ(record.One("session_leader"), "yes");
  }
}

TEST_F(AutoRunLaunch, OtherModesLaunchNothing) {
  const std::string program = user_.InstallProbe("program");
  for (int32_t mode = 2; mode <= 255; ++mode) {
    Launch("https://example.test/mode", mode, false);
    Launch(program, mode, false);
  }
  // Once a launch that counts has gone all the way, nothing else came.
  Launch("https://example.test/last", 0, true);
  EXPECT_EQ(OpenedAddresses(1),
            std::vector<std::string>{"https://example.test/last"});
  EXPECT_TRUE(user_.Records("program").empty());
}

TEST(AutoRunLaunchAlone, NobodyAtTheConsoleStartsNothingAndPrintsNothing) {
  unsetenv(platform::kConsoleUserVariable);
  if (platform::WTSGetActiveConsoleSessionId() != platform::kNoConsoleSession) {
    GTEST_SKIP() << "someone is logged on at seat0";
  }
  const LeakCheck leaks;
  bool address, program, direct;
  std::string printed;
  {
    test_support::StdoutCapture output;
    address = LaunchAutoRunUrl("https://example.test/", 0);
    program = LaunchAutoRunUrl("/bin/true", 1);
    direct = devmon::RunInConsoleSession(true, "/bin/true", nullptr);
    printed = output.Finish();
  }
  EXPECT_EQ(printed, "");
  EXPECT_FALSE(address);
  EXPECT_FALSE(program);
  EXPECT_FALSE(direct);
  leaks.Expect("no console user");
}

}  // namespace
