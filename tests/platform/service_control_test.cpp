#include "platform/service_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "tests/common/machine_root.h"
#include "tests/common/notify_socket.h"

namespace {

using namespace platform;
using test_support::NotifySocket;

constexpr DWORD kType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
constexpr DWORD kBySigterm = 0xDEAD;  // in a plan: a stop sent as SIGTERM

// A service that sends itself the controls of its plan once it runs. Its
// handler answers a stop with SERVICE_STOP_PENDING and any other code with
// SERVICE_RUNNING carrying the code as its specific exit code, so that
// every control shows in the reports.
struct TestService {
  static std::vector<DWORD> plan;
  static bool stop_before_registering;
  static bool register_handler;
  static bool control_after_stop;

  static std::mutex mutex;
  static std::condition_variable changed;
  static int handled;
  static bool stopping;
  static bool main_ran, main_done;
  static std::thread::id handler_thread;
  static BOOL invalid_report, stopped_report;
  static DWORD invalid_report_error, stopped_report_error;
  static SERVICE_STATUS_HANDLE handle;

  static void Reset() {
    plan.clear();
    stop_before_registering = false;
    register_handler = true;
    control_after_stop = false;
    handled = 0;
    stopping = main_ran = main_done = false;
    handler_thread = std::thread::id();
    invalid_report = stopped_report = -1;
    handle = nullptr;
  }

  static BOOL Report(DWORD state, DWORD code = 0) {
    SERVICE_STATUS status{
        kType, state, state == SERVICE_START_PENDING ? 0u : 7u, 0, code,
        0,     2000};
    return SetServiceStatus(handle, &status);
  }

  static void Handler(DWORD control) {
    std::lock_guard<std::mutex> lock(mutex);
    handler_thread = std::this_thread::get_id();
    if (control == SERVICE_CONTROL_STOP) {
      Report(SERVICE_STOP_PENDING);
      stopping = true;
    } else {
      Report(SERVICE_RUNNING, control);
      ++handled;
    }
    changed.notify_all();
  }

  template <typename Condition>
  static void Await(Condition condition) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(5), condition);
  }

  static void Main(DWORD argc, LPWSTR* argv) {
    main_ran = argc == 1 && std::u16string(argv[0]) == u"TestService";
    if (stop_before_registering) kill(getpid(), SIGTERM);
    if (!register_handler) return;
    handle = RegisterServiceCtrlHandlerW(u"TestService", Handler);
    SERVICE_STATUS unknown{kType, 9, 7, 0, 0, 0, 2000};
    invalid_report = SetServiceStatus(handle, &unknown);
    invalid_report_error = GetLastError();
    Report(SERVICE_START_PENDING);
    if (!stop_before_registering) {
      Report(SERVICE_RUNNING);
      for (size_t i = 0; i < plan.size(); ++i) {
        if (plan[i] == kBySigterm) {
          kill(getpid(), SIGTERM);
        } else {
          SendServiceControl(getpid(), plan[i]);
        }
        if (plan[i] != kBySigterm && plan[i] != SERVICE_CONTROL_STOP) {
          Await([i] { return handled == static_cast<int>(i) + 1; });
        }
      }
    }
    Await([] { return stopping; });
    stopped_report = Report(SERVICE_STOPPED);
    stopped_report_error = GetLastError();
    if (control_after_stop) SendServiceControl(getpid(), 128);
    main_done = true;
  }
};

std::vector<DWORD> TestService::plan;
bool TestService::stop_before_registering;
bool TestService::register_handler;
bool TestService::control_after_stop;
std::mutex TestService::mutex;
std::condition_variable TestService::changed;
int TestService::handled;
bool TestService::stopping;
bool TestService::main_ran;
bool TestService::main_done;
std::thread::id TestService::handler_thread;
BOOL TestService::invalid_report;
BOOL TestService::stopped_report;
DWORD TestService::invalid_report_error;
DWORD TestService::stopped_report_error;
SERVICE_STATUS_HANDLE TestService::handle;

BOOL RunDispatcher() {
  char16_t name[] = u"TestService";
  const SERVICE_TABLE_ENTRYW table[] = {{name, TestService::Main},
                                        {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table);
}

std::vector<std::string> Received(NotifySocket& socket) {
  std::vector<std::string> datagrams;
  std::string datagram;
  while (socket.Receive(&datagram, std::chrono::milliseconds(100))) {
    datagrams.push_back(datagram);
  }
  return datagrams;
}

const std::string kStartPending =
    "STATUS=SERVICE_START_PENDING\nEXTEND_TIMEOUT_USEC=2000000\n"
    "X_SERVICE_STATUS=272,2,0,0,0,0,2000";
const std::string kStopPending =
    "STOPPING=1\nSTATUS=SERVICE_STOP_PENDING\nEXTEND_TIMEOUT_USEC=2000000\n"
    "X_SERVICE_STATUS=272,3,7,0,0,0,2000";
const std::string kStopped =
    "STATUS=SERVICE_STOPPED\nX_SERVICE_STATUS=272,1,7,0,0,0,2000";

std::string Running(DWORD code) {
  return "STATUS=SERVICE_RUNNING\nX_SERVICE_STATUS=272,4,7,0," +
         std::to_string(code) + ",0,2000";
}

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override { TestService::Reset(); }
  void TearDown() override { unsetenv("NOTIFY_SOCKET"); }
};

TEST_F(Dispatcher, TurnsSignalsIntoControlsAndReportsEachAsOneDatagram) {
  struct Case {
    NotifySocket::Kind socket;
    DWORD stop;
  } cases[] = {{NotifySocket::Kind::kAbstract, kBySigterm},
               {NotifySocket::Kind::kPath, SERVICE_CONTROL_STOP}};
  for (const Case& c : cases) {
    TestService::Reset();
    NotifySocket socket(c.socket);
    ASSERT_TRUE(socket.valid());
    setenv("NOTIFY_SOCKET", socket.address().c_str(), 1);
    TestService::plan = {128,        0,     SERVICE_CONTROL_CONTINUE, 255, 256,
                         0xFFFFFFFF, c.stop};
    EXPECT_EQ(RunDispatcher(), TRUE);
    EXPECT_TRUE(TestService::main_ran);
    EXPECT_TRUE(TestService::main_done);  // the dispatcher waited for it
    EXPECT_EQ(TestService::handler_thread, std::this_thread::get_id());
    EXPECT_EQ(TestService::invalid_report, FALSE);
    EXPECT_EQ(TestService::invalid_report_error, ERROR_INVALID_DATA);
    EXPECT_EQ(TestService::stopped_report, TRUE);
    const std::vector<std::string> expected = {
        kStartPending, "READY=1\n" + Running(0),
        Running(128),  Running(0),
        Running(3),    Running(255),
        Running(256),  Running(0xFFFFFFFF),
        kStopPending,  kStopped,
    };
    EXPECT_EQ(Received(socket), expected) << socket.address();
  }
}

TEST_F(Dispatcher, HandsAnEarlyStopToTheHandlerOnceRegistered) {
  NotifySocket socket;
  setenv("NOTIFY_SOCKET", socket.address().c_str(), 1);
  TestService::stop_before_registering = true;
  EXPECT_EQ(RunDispatcher(), TRUE);
  EXPECT_EQ(Received(socket),
            (std::vector<std::string>{kStartPending, kStopPending, kStopped}));
}

TEST_F(Dispatcher, TakesNoControlOnceStopped) {
  // The control comes with the dispatcher's wake-up for the stopped
  // report, or just after it: either way it is for no one.
  for (int i = 0; i < 20; ++i) {
    TestService::Reset();
    NotifySocket socket;
    setenv("NOTIFY_SOCKET", socket.address().c_str(), 1);
    TestService::plan = {SERVICE_CONTROL_STOP};
    TestService::control_after_stop = true;
    EXPECT_EQ(RunDispatcher(), TRUE);
    EXPECT_EQ(TestService::handled, 0);
    EXPECT_EQ(Received(socket).back(), kStopped);
  }
}

TEST_F(Dispatcher, ReturnsWhenStoppedEvenIfNoManagerHearsIt) {
  struct Case {
    std::string address;
    DWORD error;
  } cases[] = {
      {"@dorel-nobody-listens-here", ERROR_FAILED_SERVICE_CONTROLLER_CONNECT},
      {"/nonexistent/notify", ERROR_FAILED_SERVICE_CONTROLLER_CONNECT},
      {"relative/notify", ERROR_INVALID_PARAMETER},
      {"/" + std::string(107, 'n'), ERROR_INVALID_PARAMETER},
      {"@", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    TestService::Reset();
    setenv("NOTIFY_SOCKET", c.address.c_str(), 1);
    TestService::stop_before_registering = true;
    EXPECT_EQ(RunDispatcher(), TRUE);
    EXPECT_EQ(TestService::stopped_report, FALSE);
    EXPECT_EQ(TestService::stopped_report_error, c.error) << c.address;
  }
}

TEST_F(Dispatcher, ReturnsWhenTheMainFunctionEndsWithoutAHandler) {
  NotifySocket socket;
  setenv("NOTIFY_SOCKET", socket.address().c_str(), 1);
  TestService::register_handler = false;
  EXPECT_EQ(RunDispatcher(), TRUE);
  EXPECT_TRUE(TestService::main_ran);
  EXPECT_TRUE(Received(socket).empty());
}

TEST_F(Dispatcher, FailsWithoutANotifySocket) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value == nullptr) {
      unsetenv("NOTIFY_SOCKET");
    } else {
      setenv("NOTIFY_SOCKET", value, 1);
    }
    SetLastError(0);
    EXPECT_EQ(RunDispatcher(), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    EXPECT_FALSE(TestService::main_ran);
  }
  SERVICE_STATUS status{kType, SERVICE_RUNNING, 7, 0, 0, 0, 2000};
  EXPECT_EQ(SetServiceStatus(nullptr, &status), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegisterServiceCtrlHandlerW(u"TestService", TestService::Handler),
            nullptr);
}

TEST(StatusRecord, FormatsAndParsesStrictly) {
  const SERVICE_STATUS record{272, 4, 7, 1, 4294967295u, 0, 2000};
  EXPECT_EQ(FormatServiceStatus(record), "272,4,7,1,4294967295,0,2000");
  SERVICE_STATUS parsed{};
  ASSERT_TRUE(ParseStatusReport(
      "READY=1\nX_SERVICE_STATUS=272,4,7,1,4294967295,0,2000", &parsed));
  EXPECT_EQ(FormatServiceStatus(parsed), "272,4,7,1,4294967295,0,2000");
  const char* bad[] = {
      "",
      "272,4,7,1,0,0",
      "272,4,7,1,0,0,2000,",
      "272,4,7,1,0,0,2000,5",
      "272,4,7,,0,0,2000",
      "272,4,7,-1,0,0,2000",
      "272,4,7,+1,0,0,2000",
      "272,4,7,4294967296,0,0,2000",
      "272,4,7,1 ,0,0,2000",
      "0x110,4,7,1,0,0,2000",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(ParseServiceStatus(text, &parsed)) << text;
  }
  std::string value;
  EXPECT_FALSE(
      FindNotifyField("STATUS=x\nREADY=1", "X_SERVICE_STATUS", &value));
  EXPECT_TRUE(FindNotifyField("STATUS=x\nREADY=1", "READY", &value));
  EXPECT_EQ(value, "1");
  EXPECT_FALSE(FindNotifyField("XREADY=1", "READY", &value));
}

class Manager : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.path().empty()); }

  static void CreateKey(LPCWSTR path) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  static void SetCurrent(DWORD number) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Select", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE data[4] = {static_cast<BYTE>(number),
                          static_cast<BYTE>(number >> 8), 0, 0};
    RegSetValueExW(key, u"Current", 0, REG_DWORD, data, 4);
    RegCloseKey(key);
  }

  // 0 when the service opens, else the error.
  static DWORD Open(LPCWSTR name) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return GetLastError();
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_CONFIG);
    const DWORD error = service == nullptr ? GetLastError() : 0;
    if (service != nullptr) {
      EXPECT_EQ(StartServiceW(service, 0, nullptr), FALSE);
      EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
      EXPECT_EQ(CloseServiceHandle(service), TRUE);
    }
    EXPECT_EQ(CloseServiceHandle(manager), TRUE);
    return error;
  }

  test_support::TemporaryMachineRoot root_;
};

TEST_F(Manager, KnowsAServiceByItsKeyInTheCurrentControlSet) {
  EXPECT_EQ(Open(u"DorelWebSocket"), ERROR_SERVICE_DOES_NOT_EXIST);
  CreateKey(u"SYSTEM\\ControlSet001\\Services\\DorelWebSocket");
  // Without SYSTEM\Select there is no current control set.
  EXPECT_EQ(Open(u"DorelWebSocket"), ERROR_SERVICE_DOES_NOT_EXIST);
  SetCurrent(1);
  struct Case {
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {u"DorelWebSocket", 0},
      {u"dorelwebsocket", 0},
      {u"Other", ERROR_SERVICE_DOES_NOT_EXIST},
      {u"DorelWebSocket\\..", ERROR_INVALID_NAME},
      {u"a/b", ERROR_INVALID_NAME},
      {u"", ERROR_INVALID_NAME},
      {nullptr, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Open(c.name), c.error);
  }
  SetCurrent(2);
  EXPECT_EQ(Open(u"DorelWebSocket"), ERROR_SERVICE_DOES_NOT_EXIST);
  CreateKey(u"SYSTEM\\ControlSet002\\Services\\DorelWebSocket");
  EXPECT_EQ(Open(u"DorelWebSocket"), 0u);
  // Only the value's low byte names the set.
  SetCurrent(0x10C);
  EXPECT_EQ(Open(u"DorelWebSocket"), ERROR_SERVICE_DOES_NOT_EXIST);
  CreateKey(u"SYSTEM\\ControlSet012\\Services\\DorelWebSocket");
  EXPECT_EQ(Open(u"DorelWebSocket"), 0u);

  EXPECT_EQ(CloseServiceHandle(nullptr), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(StartServiceW(nullptr, 0, nullptr), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenRegistryKeyCount(), 0u);
}

TEST_F(Manager, IsClosedToUsersOtherThanRoot) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    const bool denied =
        OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS) == nullptr &&
        GetLastError() == ERROR_ACCESS_DENIED;
    _exit(denied ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
