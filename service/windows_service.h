// The service itself: the gateway and the device-notification window,
// started and stopped in the order that keeps every thread off objects
// that are being taken down.
#pragma once

#include "devmon/device_change_window.h"
#include "gateway/server.h"
#include "service/base_service.h"

namespace service {

class CWindowsService : public BaseService {
 public:
  // Writes the firewall entry, before anything asks whether the service is
  // registered.
  CWindowsService();
  ~CWindowsService() override = default;

  // Adds the executable to the firewall list; always true.
  bool Init() override;
  // Wires the device window to the gateway, starts the window thread once
  // and serves until the gateway's loop ends.
  void Run() override;
  // Window, loop, registry: in this order.
  void OnStop() override;

  // For tests that look at the wiring after a run.
  const devmon::CDeviceChangeWindow& deviceWindow() const {
    return deviceWindow_;
  }

 private:
  bool AddExecutableToFirewall();
  void CloseDeviceWindow();

  gateway::CWebsockethppInc gateway_;
  devmon::CDeviceChangeWindow deviceWindow_;
};

}  // namespace service
