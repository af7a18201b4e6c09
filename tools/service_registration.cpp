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

// Reads SYSTEM\Select\Current; where it is missing, writes 1 first when
// asked to, else fails.
bool CurrentControlSet(bool seed, DWORD& number, bool& missing,
                       std::string& error) {
  OpenKey select;
  LSTATUS status =
      seed ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Select", 0, nullptr,
                             0, KEY_ALL_ACCESS, nullptr, &select.key, nullptr)
           : RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Select", 0,
                           KEY_QUERY_VALUE, &select.key);
  if (status != ERROR_SUCCESS) {
    error = Describe("cannot open SYSTEM\\Select", status);
    missing = status == ERROR_FILE_NOT_FOUND;
    return false;
  }
  BYTE data[4] = {};
  DWORD size = sizeof data;
  status =
      RegQueryValueExW(select.key, u"Current", nullptr, nullptr, data, &size);
  if (status == ERROR_FILE_NOT_FOUND && seed) {
    const BYTE one[4] = {1, 0, 0, 0};  // a 32-bit value, little-endian
    status =
        RegSetValueExW(select.key, u"Current", 0, REG_DWORD, one, sizeof one);
    if (status != ERROR_SUCCESS) {
      error = Describe("cannot write SYSTEM\\Select\\Current", status);
      return false;
    }
    number = 1;
    return true;
  }
  if (status != ERROR_SUCCESS || size == 0) {
    error = Describe("cannot read SYSTEM\\Select\\Current", status);
    missing = status == ERROR_FILE_NOT_FOUND;
    return false;
  }
  // The control set is named by the value's low byte.
  number = data[0];
  return true;
}

bool ServiceKey(const std::u16string& name, bool seed, std::u16string& key,
                bool& missing, std::string& error) {
  DWORD number = 0;
  if (!CurrentControlSet(seed, number, missing, error)) return false;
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
  bool missing = false;
  if (!ServiceKey(name, /*seed=*/true, path, missing, error)) return false;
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
  // Without a control set no service is registered.
  bool missing = false;
  if (!ServiceKey(name, /*seed=*/false, path, missing, error)) return missing;
  const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    error = Describe("cannot remove the service's key", status);
    return false;
  }
  return true;
}

}  // namespace service_manager
