#include "tests/service/registry_view.h"

#include <cstdio>

#include "platform/registry.h"

namespace service_test {

using namespace platform;

namespace {

class Key {
 public:
  ~Key() {
    if (key != nullptr) RegCloseKey(key);
  }
  HKEY key = nullptr;
};

}  // namespace

bool KeyExists(const std::u16string& key) {
  Key k;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE,
                       &k.key) == ERROR_SUCCESS;
}

std::optional<Value> ReadValue(const std::u16string& key,
                               const std::u16string& name) {
  Key k;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE,
                    &k.key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  Value value;
  DWORD size = 0;
  if (RegQueryValueExW(k.key, name.c_str(), nullptr, &value.type, nullptr,
                       &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.data.resize(size);
  if (RegQueryValueExW(k.key, name.c_str(), nullptr, &value.type,
                       value.data.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.data.resize(size);
  return value;
}

bool WriteValue(const std::u16string& key, const std::u16string& name,
                DWORD type, const std::vector<uint8_t>& data) {
  Key k;
  return RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                         KEY_ALL_ACCESS, nullptr, &k.key,
                         nullptr) == ERROR_SUCCESS &&
         RegSetValueExW(k.key, name.c_str(), 0, type, data.data(),
                        static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool SetCurrentControlSet(uint32_t number) {
  return WriteValue(
      u"SYSTEM\\Select", u"Current", REG_DWORD,
      {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
       static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)});
}

std::u16string ListKey(unsigned number) {
  char set[8];
  std::snprintf(set, sizeof set, "%03u", number);
  return u"SYSTEM\\ControlSet" + Widen(set) +
         u"\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\"
         u"StandardProfile\\AuthorizedApplications\\List";
}

std::vector<uint8_t> EntryData(const std::u16string& path) {
  const std::u16string text = path + u":*:Enabled:DorelWebSocket";
  std::vector<uint8_t> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

std::u16string Widen(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace service_test
