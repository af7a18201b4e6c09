// dorel-websocket-service: the service process. Started by a service
// manager (systemd, or tools/dorel-service-manager); started any other way
// it writes its firewall entry and ends.
#include <cstdio>
#include <cstdlib>

#include "gateway/console.h"
#include "platform/service_control.h"
#include "service/base_service.h"
#include "service/console_flusher.h"
#include "service/open_file_limit.h"
#include "service/windows_service.h"

using namespace platform;

// The arguments are not used.
int main() {
  // A stop or another control may come while the firewall entry is being
  // written: it waits for the dispatcher.
  HoldServiceControls();
  service::RaiseOpenFileLimit();
  gateway::BufferConsoleOutput();
  const service::ConsoleFlusher flusher;

  service::CWindowsService service;
  if (service::IsServiceInstalled(service)) {
    const SERVICE_TABLE_ENTRYW table[] = {
        {const_cast<LPWSTR>(service.name()),
         &service::BaseService::ServiceMain},
        {nullptr, nullptr},
    };
    // Fails at once without a service manager; nothing to say then.
    StartServiceCtrlDispatcherW(table);
  }

  // The device window's thread may still be running, when the stop came
  // before its window existed: the process ends here, with the console
  // written out, and destroys nothing that the thread might still use.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}
