// The service's executable run by a test as a service manager runs it:
// with a notify socket of the test's own, its reports read one by one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/service_control.h"
#include "tests/common/child_process.h"
#include "tools/notify_socket.h"

namespace service_test {

struct Report {
  platform::SERVICE_STATUS status{};
  std::string text;  // the whole datagram
};

// Type 272, wait hint 2000 ms, check point and both exit codes 0, controls
// accepted 0 in SERVICE_START_PENDING alone, 7 otherwise; READY=1 only
// where asked, STOPPING=1 with SERVICE_STOP_PENDING alone.
void ExpectReport(const std::optional<Report>& report, platform::DWORD state,
                  bool ready = false);

class ServiceUnderTest {
 public:
  // Starts the executable; without a notify socket when asked, as from a
  // console.
  explicit ServiceUnderTest(bool with_notify_socket = true);

  test_support::ChildProcess& process() { return *process_; }

  // The next report of the service's process, or nothing in time.
  std::optional<Report> NextReport(
      std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // True when no report comes within the time.
  bool Quiet(std::chrono::milliseconds time = std::chrono::milliseconds(300));

  // The stop control (SIGTERM), and any control code.
  void Stop();
  void Control(platform::DWORD code);

  // Starts, then reads SERVICE_START_PENDING and SERVICE_RUNNING.
  bool StartedAndRunning();
  // The same, then waits until port 8189 listens: SERVICE_RUNNING is
  // reported before the gateway's loop binds it.
  bool StartedAndServing();

 private:
  service_manager::NotifySocket notify_;
  std::unique_ptr<test_support::ChildProcess> process_;
};

// The executable's own path, as the firewall entry names it.
std::u16string ServiceExecutablePath();

}  // namespace service_test
