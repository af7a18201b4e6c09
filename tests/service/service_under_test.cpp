#include "tests/service/service_under_test.h"

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "tests/common/raw_http.h"
#include "tests/service/registry_view.h"

namespace service_test {

using namespace platform;

void ExpectReport(const std::optional<Report>& report, DWORD state,
                  bool ready) {
  ASSERT_TRUE(report) << "no report of state " << state;
  const SERVICE_STATUS& s = report->status;
  EXPECT_EQ(s.dwCurrentState, state) << report->text;
  EXPECT_EQ(s.dwServiceType, 272u);
  EXPECT_EQ(s.dwControlsAccepted, state == SERVICE_START_PENDING ? 0u : 7u);
  EXPECT_EQ(s.dwWin32ExitCode, 0u);
  EXPECT_EQ(s.dwServiceSpecificExitCode, 0u);
  EXPECT_EQ(s.dwCheckPoint, 0u);
  EXPECT_EQ(s.dwWaitHint, 2000u);
  std::string value;
  EXPECT_EQ(FindNotifyField(report->text, "READY", &value), ready)
      << report->text;
  EXPECT_EQ(FindNotifyField(report->text, "STOPPING", &value),
            state == SERVICE_STOP_PENDING)
      << report->text;
  EXPECT_TRUE(FindNotifyField(report->text, "STATUS", &value));
  EXPECT_EQ(value, ServiceStateName(state));
}

ServiceUnderTest::ServiceUnderTest(bool with_notify_socket) {
  EXPECT_TRUE(notify_.valid());
  if (with_notify_socket) setenv("NOTIFY_SOCKET", notify_.path().c_str(), 1);
  process_ = std::make_unique<test_support::ChildProcess>(
      std::vector<std::string>{SERVICE_EXECUTABLE});
  unsetenv("NOTIFY_SOCKET");
  EXPECT_TRUE(process_->started());
}

std::optional<Report> ServiceUnderTest::NextReport(
    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return std::nullopt;
    const auto notification = notify_.Receive(left);
    if (!notification) return std::nullopt;
    if (notification->sender != process_->pid()) continue;
    Report report;
    report.text = notification->text;
    EXPECT_TRUE(ParseStatusReport(report.text, &report.status)) << report.text;
    return report;
  }
}

bool ServiceUnderTest::Quiet(std::chrono::milliseconds time) {
  return !NextReport(time);
}

void ServiceUnderTest::Stop() { kill(process_->pid(), SIGTERM); }

void ServiceUnderTest::Control(DWORD code) {
  EXPECT_TRUE(SendServiceControl(process_->pid(), code));
}

bool ServiceUnderTest::StartedAndRunning() {
  const auto pending = NextReport();
  ExpectReport(pending, SERVICE_START_PENDING);
  const auto running = NextReport();
  ExpectReport(running, SERVICE_RUNNING, /*ready=*/true);
  return pending && running && !testing::Test::HasFailure();
}

bool ServiceUnderTest::StartedAndServing() {
  if (!StartedAndRunning()) return false;
  const bool listening = test_support::WaitUntilListening(8189);
  EXPECT_TRUE(listening) << "the service reported running but never listened";
  return listening;
}

std::u16string ServiceExecutablePath() {
  char* resolved = realpath(SERVICE_EXECUTABLE, nullptr);
  std::string path = resolved != nullptr ? resolved : "";
  free(resolved);
  return Widen(path);
}

}  // namespace service_test
