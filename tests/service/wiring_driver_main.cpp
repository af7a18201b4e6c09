// The service object run in a process of its own, without a dispatcher,
// so that a test can see the wiring from inside after a stop: the
// registry and the device window's fields. Results go to standard error.
//   stop-first       the stop comes before the run
//   stop-with-pages  the run serves until "stop" arrives on standard input
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "gateway/registry.h"
#include "platform/file_descriptor.h"
#include "service/windows_service.h"

namespace {

using std::chrono::milliseconds;

template <typename Predicate>
bool WaitUntil(Predicate predicate, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

bool Listening() {
  const platform::FileDescriptor probe(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(8189);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return connect(probe.get(), reinterpret_cast<sockaddr*>(&address),
                 sizeof address) == 0;
}

void PrintState(const service::CWindowsService& service) {
  const auto& window = service.deviceWindow();
  // The window's thread clears its fields just after its loop ends.
  WaitUntil(
      [&] {
        return window.windowHandle.load() == nullptr &&
               window.threadHandle.load() == nullptr;
      },
      milliseconds(2000));
  std::fprintf(stderr, "registry:%zu window:%s thread:%s\n",
               gateway::ConnectionCount(),
               window.windowHandle.load() ? "set" : "null",
               window.threadHandle.load() ? "set" : "null");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  // Never destroyed, as in the service's executable: the window thread
  // may outlive the run, so the process ends without destructors.
  service::CWindowsService service;
  if (scenario == "stop-first") {
    service.OnStop();
    std::thread run([&] { service.Run(); });
    run.join();
    std::fprintf(stderr, "returned registry:%zu\n", gateway::ConnectionCount());
    std::_Exit(0);
  }
  if (scenario != "stop-with-pages") return 2;
  std::thread run([&] { service.Run(); });
  const bool ready =
      WaitUntil([&] { return service.deviceWindow().windowHandle.load(); },
                milliseconds(5000)) &&
      WaitUntil(Listening, milliseconds(5000));
  std::fprintf(stderr, ready ? "ready\n" : "not ready\n");
  std::string line;
  while (std::getline(std::cin, line) && line != "stop") {
  }
  service.OnStop();
  run.join();
  PrintState(service);
  std::_Exit(0);
}
