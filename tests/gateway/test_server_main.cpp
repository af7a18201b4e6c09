// The process's own server as the service runs it, for tests that need a
// process of its own: one run per process, or a network namespace. Reads
// commands from standard input: "insert" and "remove" raise a key event;
// "stop", or the end of the input, stops the server as the service's stop
// does. Writes "returned" on standard error when the run has returned, and
// the registry's size once the input has ended too.
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "gateway/broadcast.h"
#include "gateway/registry.h"
#include "gateway/server.h"

int main() {
  gateway::CWebsockethppInc gateway;
  std::thread control([&gateway] {
    std::string command;
    while (std::getline(std::cin, command) && command != "stop") {
      if (command == "insert") gateway::OnKeyInserted(&gateway);
      if (command == "remove") gateway::OnKeyRemoved(&gateway);
    }
    gateway::StopServer();
  });
  gateway.RunServer();
  std::fputs("returned\n", stderr);
  control.join();
  std::fprintf(stderr, "registry:%zu\n", gateway::ConnectionCount());
  return 0;
}
