// The gateway as the service runs it (port 8189), until standard input
// ends. GetVersion does not reach the key, so the recording fake stands in
// for the key library.
#include <iostream>
#include <string>
#include <thread>

#include "gateway/console.h"
#include "gateway/server.h"

int main() {
  gateway::BufferConsoleOutput();
  gateway::CWebsockethppInc gateway;
  std::thread stop([] {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    gateway::StopServer();
  });
  gateway.RunServer();
  stop.join();
  return 0;
}
