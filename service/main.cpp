// dorel-websocket-service: the service process. Started by a service
// manager (systemd, or tools/dorel-service-manager); started any other way
// it writes its firewall entry and ends.
#include "gateway/console.h"
#include "platform/service_control.h"
#include "service/base_service.h"
#include "service/console_flusher.h"
#include "service/open_file_limit.h"
#include "service/windows_service.h"

namespace {

using namespace platform;

// The arguments are not used.
int ServiceProcess() {
  service::CWindowsService service;
  if (!service::IsServiceInstalled(service)) return 0;
  const SERVICE_TABLE_ENTRYW table[] = {
      {const_cast<LPWSTR>(service.name()), &service::BaseService::ServiceMain},
      {nullptr, nullptr},
  };
  // Fails at once without a service manager; nothing to say then.
  StartServiceCtrlDispatcherW(table);
  return 0;
}

}  // namespace

int main() {
  service::RaiseOpenFileLimit();
  gateway::BufferConsoleOutput();
  const service::ConsoleFlusher flusher;
  return ServiceProcess();
}
