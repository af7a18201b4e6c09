#include "gateway/server.h"

#include "gateway/server_run.h"

namespace gateway {

// In this order: the registry outlives nothing that uses it, and the mutex
// is destroyed first.
Server g_server;
ConnectionRegistry g_connections;
boost::mutex g_connectionsMutex;

namespace {

ServerRun& ProcessRun() {
  static ServerRun run(g_server, kServerPort);
  return run;
}

}  // namespace

void CWebsockethppInc::RunServer() { ProcessRun().Run(); }

void StopServer() { ProcessRun().Stop(); }

}  // namespace gateway
