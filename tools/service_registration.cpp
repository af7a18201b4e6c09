#include "tools/service_registration.h"

#include <cstdint>
#include <cstdio>

#include "platform/registry.h"

namespace service_manager {
namespace {

using namespace platform;

class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (key != nullptr) RegCloseKey(key);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  HKEY key = nullptr;
};

std::string Describe(const char* what, LSTATUS status) {
  return std::string(what) + " (error " + std::to_string(status) + ")";
}

// Reads SYSTEM\Select\Current, writing 1 first where it is missing.
bool CurrentControlSet(DWORD& number, std::string& error) {
  OpenKey select;
  LSTATUS status =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Select", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &select.key, nullptr);
  if (status != ERROR_SUCCESS) {
    error = Describe("cannot create SYSTEM\\Select", status);
    return false;
  }
  BYTE data[4] = {};
  DWORD size = sizeof data;
  status =
      RegQueryValueExW(select.key, u"Current", nullptr, nullptr, data, &size);
  if (status == ERROR_FILE_NOT_FOUND) {
    const DWORD one = 1;  // a 32-bit value, little-endian on disk
    const BYTE bytes[4] = {static_cast<BYTE>(one), 0, 0, 0};
    status = RegSetValueExW(select.key, u"Current", 0, REG_DWORD, bytes,
                            sizeof bytes);
    if (status != ERROR_SUCCESS) {
      error = Describe("cannot write SYSTEM\\Select\\Current", status);
      return false;
    }
    number = one;
    return true;
  }
  if (status != ERROR_SUCCESS || size == 0) {
    error = Describe("cannot read SYSTEM\\Select\\Current", status);
    return false;
  }
  // The control set is named by the value's low byte.
  number = data[0];
  return true;
}

bool ServiceKey(const std::u16string& name, std::u16string& key,
                std::string& error) {
  DWORD number = 0;
  if (!CurrentControlSet(number, error)) return false;
  char set[32];
  std::snprintf(set, sizeof set, "SYSTEM\\ControlSet%03u\\Services\\",
                static_cast<unsigned>(number));
  key.assign(set, set + std::char_traits<char>::length(set));
  key += name;
  return true;
}

}  // namespace

bool RegisterService(const std::u16string& name, std::string& error) {
  std::u16string path;
  if (!ServiceKey(name, path, error)) return false;
  OpenKey service;
  const LSTATUS status =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &service.key, nullptr);
  if (status != ERROR_SUCCESS) {
    error = Describe("cannot create the service's key", status);
    return false;
  }
  return true;
}

bool UnregisterService(const std::u16string& name, std::string& error) {
  std::u16string path;
  if (!ServiceKey(name, path, error)) return false;
  const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    error = Describe("cannot remove the service's key", status);
    return false;
  }
  return true;
}

}  // namespace service_manager
