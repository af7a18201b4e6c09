// The service's executable under a notify socket of the test's own: its
// reports, its controls, and how it ends when it cannot run.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "platform/file_descriptor.h"
#include "platform/registry.h"
#include "tests/common/machine_root.h"
#include "tests/common/test_client.h"
#include "tests/service/registry_view.h"
#include "tests/service/service_under_test.h"
#include "tools/service_registration.h"

namespace service_test {
namespace {

using namespace platform;
using test_support::TestClient;

class ServiceProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    std::string error;
    ASSERT_TRUE(service_manager::RegisterService(u"DorelWebSocket", error))
        << error;
  }

  bool FirewallEntryWritten() {
    const auto entry = ReadValue(ListKey(1), ServiceExecutablePath());
    return entry && entry->data == EntryData(ServiceExecutablePath());
  }

  test_support::TemporaryMachineRoot root_;
};

// "Max open files  <soft>  <hard>  files" of a process.
std::pair<std::string, std::string> OpenFileLimits(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (line.rfind("Max open files", 0) != 0) continue;
    std::istringstream fields(line.substr(14));
    std::string soft, hard;
    fields >> soft >> hard;
    return {soft, hard};
  }
  return {};
}

// Whether process pid waits for a flock that another holds.
bool WaitsForAFileLock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  const std::string waiter = " " + std::to_string(pid) + " ";
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("-> FLOCK") != std::string::npos &&
        line.find(waiter) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(ServiceProcessTest, StopGivesStopPendingThenStoppedAndTheProcessEnds) {
  // The service starts with a soft limit of open files below the hard one.
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
  rlimit lowered = original;
  lowered.rlim_cur = std::min<rlim_t>(original.rlim_max / 2, 512);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  ServiceUnderTest service;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
  ASSERT_TRUE(service.StartedAndServing());
  EXPECT_TRUE(FirewallEntryWritten());
  // Room for as many pages as the system lets the process have.
  const auto limits = OpenFileLimits(service.process().pid());
  EXPECT_FALSE(limits.first.empty());
  EXPECT_EQ(limits.first, limits.second);
  TestClient page;
  ASSERT_TRUE(page.Connect("ws://127.0.0.1:8189/"));

  service.Stop();
  ExpectReport(service.NextReport(), SERVICE_STOP_PENDING);
  ExpectReport(service.NextReport(), SERVICE_STOPPED);
  EXPECT_EQ(service.process().Wait(), 0);
  EXPECT_TRUE(service.Quiet(std::chrono::milliseconds(100)));
  EXPECT_TRUE(page.WaitClosed());
}

TEST_F(ServiceProcessTest, ControlsReportTheirStatesWhileTheServiceServes) {
  ServiceUnderTest service;
  ASSERT_TRUE(service.StartedAndServing());
  TestClient page;
  ASSERT_TRUE(page.Connect("ws://127.0.0.1:8189/"));

  // Every control's reports, in order. Shutdown reports nothing: the
  // interrogate behind it comes first. Controls arrive in the order sent.
  const struct {
    DWORD control;
    std::vector<DWORD> states;
  } steps[] = {
      {128, {SERVICE_RUNNING}},
      {SERVICE_CONTROL_PAUSE, {SERVICE_PAUSE_PENDING, SERVICE_PAUSED}},
      {128, {SERVICE_PAUSED}},
      {255, {SERVICE_PAUSED}},
      {SERVICE_CONTROL_INTERROGATE, {SERVICE_RUNNING}},
      {SERVICE_CONTROL_PAUSE, {SERVICE_PAUSE_PENDING, SERVICE_PAUSED}},
      {SERVICE_CONTROL_CONTINUE, {SERVICE_CONTINUE_PENDING, SERVICE_RUNNING}},
      {SERVICE_CONTROL_SHUTDOWN, {}},
      {SERVICE_CONTROL_INTERROGATE, {SERVICE_RUNNING}},
      {0, {SERVICE_RUNNING}},
      {6, {SERVICE_RUNNING}},
      {127, {SERVICE_RUNNING}},
      {256, {SERVICE_RUNNING}},
      {0xFFFFFFFF, {SERVICE_RUNNING}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE("control " + std::to_string(step.control));
    service.Control(step.control);
    for (const DWORD state : step.states) {
      ExpectReport(service.NextReport(), state);
    }
    if (step.control == SERVICE_CONTROL_PAUSE) {
      // Paused is only a report: requests are served all the same.
      page.Send(test_support::VersionRequest(7));
      const auto reply = page.Receive();
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->payload, test_support::VersionReply(7));
    }
  }
  EXPECT_TRUE(service.Quiet());

  service.Stop();
  ExpectReport(service.NextReport(), SERVICE_STOP_PENDING);
  ExpectReport(service.NextReport(), SERVICE_STOPPED);
  EXPECT_EQ(service.process().Wait(), 0);
}

TEST_F(ServiceProcessTest, StopRightAfterTheStartStillEndsCleanly) {
  // The stop meets the service before its window and its loop exist.
  ServiceUnderTest service;
  ExpectReport(service.NextReport(), SERVICE_START_PENDING);
  service.Stop();
  std::vector<DWORD> states;
  while (const auto report = service.NextReport()) {
    states.push_back(report->status.dwCurrentState);
    if (report->status.dwCurrentState == SERVICE_STOPPED) break;
  }
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), SERVICE_STOPPED);
  EXPECT_EQ(std::count(states.begin(), states.end(), SERVICE_STOP_PENDING), 1);
  EXPECT_EQ(service.process().Wait(), 0);
}

TEST_F(ServiceProcessTest, ControlsSentWhileTheProcessStartsWaitForIt) {
  // The firewall entry's write waits for the list key's lock, held here:
  // the controls reach the process before it has a dispatcher.
  ASSERT_TRUE(WriteValue(ListKey(1), u"Other", REG_SZ, {0, 0}));
  const FileDescriptor listKey(
      open((root_.path() +
            "/registry/HKEY_LOCAL_MACHINE/kSYSTEM/kCONTROLSET001/kSERVICES/"
            "kSHAREDACCESS/kPARAMETERS/kFIREWALLPOLICY/kSTANDARDPROFILE/"
            "kAUTHORIZEDAPPLICATIONS/kLIST")
               .c_str(),
           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(listKey.valid());
  ASSERT_EQ(flock(listKey.get(), LOCK_EX), 0);
  ServiceUnderTest service;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!WaitsForAFileLock(service.process().pid())) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  service.Control(200);
  service.Stop();
  ASSERT_EQ(flock(listKey.get(), LOCK_UN), 0);

  std::vector<DWORD> states;
  while (const auto report = service.NextReport()) {
    states.push_back(report->status.dwCurrentState);
    if (report->status.dwCurrentState == SERVICE_STOPPED) break;
  }
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), SERVICE_START_PENDING);
  EXPECT_EQ(states.back(), SERVICE_STOPPED);
  EXPECT_EQ(service.process().Wait(), 0);
  EXPECT_TRUE(FirewallEntryWritten());
}

TEST_F(ServiceProcessTest, PortTakenStopsTheServiceByItself) {
  const FileDescriptor blocker(socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(blocker.valid());
  const int off = 0, on = 1;
  setsockopt(blocker.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  setsockopt(blocker.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(8189);
  address.sin6_addr = in6addr_any;
  ASSERT_EQ(bind(blocker.get(), reinterpret_cast<sockaddr*>(&address),
                 sizeof address),
            0);
  ASSERT_EQ(listen(blocker.get(), 1), 0);

  ServiceUnderTest service;
  ASSERT_TRUE(service.StartedAndRunning());
  ExpectReport(service.NextReport(), SERVICE_STOPPED);
  EXPECT_EQ(service.process().Wait(), 0);
  // The library's message, one line.
  const std::string console = service.process().Output();
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
}

TEST_F(ServiceProcessTest, FromAConsoleItWritesTheEntryAndEndsSilently) {
  ServiceUnderTest service(/*with_notify_socket=*/false);
  EXPECT_EQ(service.process().Wait(), 0);
  EXPECT_EQ(service.process().Output(), "");
  EXPECT_EQ(service.process().Errors(), "");
  EXPECT_TRUE(FirewallEntryWritten());
}

TEST_F(ServiceProcessTest, NotRegisteredItWritesTheEntryAndEndsSilently) {
  std::string error;
  ASSERT_TRUE(service_manager::UnregisterService(u"DorelWebSocket", error));
  ServiceUnderTest service;
  EXPECT_EQ(service.process().Wait(), 0);
  EXPECT_EQ(service.process().Output(), "");
  EXPECT_EQ(service.process().Errors(), "");
  EXPECT_TRUE(service.Quiet(std::chrono::milliseconds(50)));
  EXPECT_TRUE(FirewallEntryWritten());
}

TEST_F(ServiceProcessTest, UnprivilegedUserGetsTheManagerLineAndNoEntry) {
  // The machine root is open to the user, so that only the rights of the
  // registry and the manager stop it.
  ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);
  const auto asNobody = [](std::vector<std::string> command) {
    command.insert(command.begin(), {"setpriv", "--reuid=65534",
                                     "--regid=65534", "--clear-groups"});
    return command;
  };
  if (test_support::RunCommand(asNobody({"test", "-x", SERVICE_EXECUTABLE})) !=
      0) {
    GTEST_SKIP() << "the build tree is closed to other users";
  }
  test_support::ChildProcess service(asNobody({SERVICE_EXECUTABLE}));
  EXPECT_EQ(service.Wait(), 0);
  EXPECT_EQ(service.Output(),
            "OpenSCManager Error\xEF\xBC\x9A"
            "5\n");
  EXPECT_EQ(service.Errors(), "");
  EXPECT_FALSE(FirewallEntryWritten());
}

}  // namespace
}  // namespace service_test
