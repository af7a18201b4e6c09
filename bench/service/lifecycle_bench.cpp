// The service's executable as a service manager sees it: the time from
// the process's start to READY=1, and from the stop control to
// SERVICE_STOPPED with 1,000 pages connected. Needs root (the registry
// hive) and port 8189: run inside a network namespace of its own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/file_descriptor.h"
#include "platform/service_control.h"
#include "tools/notify_socket.h"
#include "tools/service_registration.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using platform::FileDescriptor;

constexpr int kPages = 1000;

// A fresh machine root with the service registered, for the whole run.
class MachineRoot {
 public:
  MachineRoot() {
    char pattern[] = "/tmp/dorel-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    path_ = pattern;
    setenv("DOREL_MACHINE_ROOT", path_.c_str(), 1);
    std::string error;
    registered_ = service_manager::RegisterService(u"DorelWebSocket", error);
  }
  ~MachineRoot() {
    if (!path_.empty()) {
      const std::string command = "rm -rf '" + path_ + "'";
      if (std::system(command.c_str()) != 0) {
      }
    }
  }
  bool ready() const { return registered_; }

 private:
  std::string path_;
  bool registered_ = false;
};

// One run of the executable, its console thrown away.
class Service {
 public:
  explicit Service(service_manager::NotifySocket& notify) : notify_(notify) {
    setenv("NOTIFY_SOCKET", notify.path().c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                     O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                     O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>(SERVICE_EXECUTABLE), nullptr};
    if (posix_spawn(&pid_, SERVICE_EXECUTABLE, &actions, nullptr, argv,
                    environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("NOTIFY_SOCKET");
  }
  ~Service() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Waits for a report that holds `field`.
  bool WaitFor(const std::string& field) {
    while (const auto n = notify_.Receive(std::chrono::seconds(10))) {
      if (n->sender == pid_ && n->text.find(field) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  void Stop() { kill(pid_, SIGTERM); }
  bool Ended() {
    const bool ended = waitpid(pid_, nullptr, 0) == pid_;
    pid_ = -1;
    return ended;
  }

 private:
  service_manager::NotifySocket& notify_;
  pid_t pid_ = -1;
};

// kPages WebSocket handshakes, all sent before any answer is read.
bool ConnectPages(std::vector<FileDescriptor>& pages) {
  const std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:8189\r\nUpgrade: websocket\r\n"
      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
      "Sec-WebSocket-Version: 13\r\n\r\n";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(8189);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // READY=1 comes with SERVICE_RUNNING, just before the gateway listens.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  for (int i = 0; i < kPages; ++i) {
    FileDescriptor page(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    while (connect(page.get(), reinterpret_cast<sockaddr*>(&address),
                   sizeof address) != 0) {
      if (errno != ECONNREFUSED || Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      page.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    }
    if (!platform::WriteAll(page.get(), request.data(), request.size())) {
      return false;
    }
    pages.push_back(std::move(page));
  }
  for (const FileDescriptor& page : pages) {
    std::string answer;
    char chunk[512];
    while (answer.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = read(page.get(), chunk, sizeof chunk);
      if (n <= 0) return false;
      answer.append(chunk, static_cast<size_t>(n));
    }
    if (answer.rfind("HTTP/1.1 101", 0) != 0) return false;
  }
  return true;
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void BM_StartToReady(benchmark::State& state) {
  MachineRoot root;
  service_manager::NotifySocket notify;
  if (!root.ready() || !notify.valid()) {
    state.SkipWithError("no machine root or notify socket");
    return;
  }
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Service service(notify);
    if (!service.WaitFor("READY=1")) {
      state.SkipWithError("no READY=1");
      return;
    }
    state.SetIterationTime(Seconds(start));
    service.Stop();
    if (!service.WaitFor("STATUS=SERVICE_STOPPED") || !service.Ended()) {
      state.SkipWithError("no clean stop");
      return;
    }
  }
}
BENCHMARK(BM_StartToReady)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_StopWith1000Pages(benchmark::State& state) {
  MachineRoot root;
  service_manager::NotifySocket notify;
  if (!root.ready() || !notify.valid()) {
    state.SkipWithError("no machine root or notify socket");
    return;
  }
  for (auto _ : state) {
    Service service(notify);
    std::vector<FileDescriptor> pages;
    if (!service.WaitFor("READY=1") || !ConnectPages(pages)) {
      state.SkipWithError("pages could not connect");
      return;
    }
    const Clock::time_point stop = Clock::now();
    service.Stop();
    if (!service.WaitFor("STATUS=SERVICE_STOPPED")) {
      state.SkipWithError("no SERVICE_STOPPED");
      return;
    }
    state.SetIterationTime(Seconds(stop));
    if (!service.Ended()) state.SkipWithError("the process did not end");
  }
}
BENCHMARK(BM_StopWith1000Pages)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // A thousand pages need more descriptors than the usual soft limit.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
