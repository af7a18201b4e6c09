// The service-manager stand-in and the README's run command around the
// real executable.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/common/child_process.h"
#include "tests/common/machine_root.h"
#include "tests/common/raw_http.h"
#include "tests/common/test_client.h"
#include "tests/service/registry_view.h"

namespace service_test {
namespace {

using test_support::ChildProcess;
using test_support::RunCommand;
using test_support::TestClient;

const std::u16string kServiceKey =
    u"SYSTEM\\ControlSet001\\Services\\DorelWebSocket";

bool WaitForOutput(
    ChildProcess& process, const std::string& text, size_t times = 1,
    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::string output = process.Output();
    size_t count = 0;
    for (size_t at = output.find(text); at != std::string::npos;
         at = output.find(text, at + text.size())) {
      ++count;
    }
    if (count >= times) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class ServiceManagerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.path().empty()); }
  test_support::TemporaryMachineRoot root_;
};

TEST_F(ServiceManagerTest, RegisterSeedsTheControlSetAndUnregisterUndoes) {
  ASSERT_EQ(RunCommand({SERVICE_MANAGER, "register"}), 0);
  const auto current = ReadValue(u"SYSTEM\\Select", u"Current");
  ASSERT_TRUE(current);
  EXPECT_EQ(current->type, platform::REG_DWORD);
  EXPECT_EQ(current->data, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_TRUE(KeyExists(kServiceKey));
  ASSERT_EQ(RunCommand({SERVICE_MANAGER, "unregister"}), 0);
  EXPECT_FALSE(KeyExists(kServiceKey));

  // A control set that is there already is kept and used.
  ASSERT_TRUE(SetCurrentControlSet(12));
  ASSERT_EQ(RunCommand({SERVICE_MANAGER, "register"}), 0);
  EXPECT_TRUE(KeyExists(u"SYSTEM\\ControlSet012\\Services\\DorelWebSocket"));
  EXPECT_EQ(ReadValue(u"SYSTEM\\Select", u"Current")->data,
            (std::vector<uint8_t>{12, 0, 0, 0}));
}

TEST_F(ServiceManagerTest, RunsReportsControlsAndStopsOnCtrlC) {
  ASSERT_EQ(RunCommand({SERVICE_MANAGER, "register"}), 0);
  ChildProcess manager({SERVICE_MANAGER, "run", SERVICE_EXECUTABLE});
  ASSERT_TRUE(WaitForOutput(manager, "SERVICE_RUNNING (4)"));
  EXPECT_TRUE(WaitForOutput(manager,
                            "SERVICE_START_PENDING (2): type 272, "
                            "controls accepted 0, exit codes 0/0, "
                            "check point 0, wait hint 2000 ms"));
  ASSERT_EQ(RunCommand({SERVICE_MANAGER, "control", "128"}), 0);
  EXPECT_TRUE(WaitForOutput(manager, "SERVICE_RUNNING (4)", 2));

  kill(manager.pid(), SIGINT);
  EXPECT_EQ(manager.Wait(), 0);
  const std::string output = manager.Output();
  EXPECT_NE(output.find("SERVICE_STOP_PENDING (3)"), std::string::npos);
  EXPECT_NE(output.find("SERVICE_STOPPED (1)"), std::string::npos);
  EXPECT_NE(output.find("the service stopped cleanly"), std::string::npos)
      << output;
  // The control has no service to reach any more.
  EXPECT_NE(RunCommand({SERVICE_MANAGER, "control", "4"}), 0);
}

// A stop that comes before the service's own code has run (here behind a
// wrapper that takes its time to start it) waits for the service, which
// then stops cleanly.
TEST_F(ServiceManagerTest, StopBeforeTheServiceRunsWaitsForIt) {
  ASSERT_EQ(RunCommand({SERVICE_MANAGER, "register"}), 0);
  const std::string wrapper = root_.path() + "/slow-start";
  {
    std::ofstream script(wrapper);
    script << "#!/bin/bash\nsleep 0.3\nexec '" << SERVICE_EXECUTABLE << "'\n";
  }
  ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);
  ChildProcess manager({SERVICE_MANAGER, "run", wrapper});
  ASSERT_TRUE(WaitForOutput(manager, "started "));
  kill(manager.pid(), SIGINT);
  EXPECT_EQ(manager.Wait(), 0);
  EXPECT_NE(manager.Output().find("the service stopped cleanly"),
            std::string::npos)
      << manager.Output();
}

TEST_F(ServiceManagerTest, ServiceThatEndsWithoutStoppingIsAFailure) {
  // Not registered: the process ends at once without a report.
  ChildProcess manager({SERVICE_MANAGER, "run", SERVICE_EXECUTABLE});
  EXPECT_EQ(manager.Wait(), 1);
  EXPECT_NE(manager.Output().find("without reporting SERVICE_STOPPED"),
            std::string::npos)
      << manager.Output();
}

TEST_F(ServiceManagerTest, RunCommandServesAKeyAndStopsCleanly) {
  // The command makes its own machine root.
  unsetenv("DOREL_MACHINE_ROOT");
  setenv("DOREL_BUILD_DIR", DOREL_BUILD_DIR, 1);
  ChildProcess run({RUN_SERVICE_SCRIPT});
  unsetenv("DOREL_BUILD_DIR");
  setenv("DOREL_MACHINE_ROOT", root_.path().c_str(), 1);
  ASSERT_TRUE(
      WaitForOutput(run, "SERVICE_RUNNING (4)", 1, std::chrono::seconds(120)))
      << run.Output() << run.Errors();
  const std::string output = run.Output();
  ASSERT_EQ(output.rfind("machine root: ", 0), 0u) << output;
  const std::string machineRoot = output.substr(14, output.find('\n') - 14);

  // Running is reported before the gateway's loop binds the port.
  ASSERT_TRUE(test_support::WaitUntilListening(8189));
  TestClient page;
  ASSERT_TRUE(page.Connect("ws://127.0.0.1:8189/"));
  page.Send("0|0|{\"FunctionType\":\"DorelFind\",\"Random\":1}");
  const auto reply = page.Receive();
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->payload.find("\"Count\" : 1,"), std::string::npos)
      << reply->payload;

  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(page.WaitClosed());
  test_support::RemoveTree(machineRoot);
}

}  // namespace
}  // namespace service_test
