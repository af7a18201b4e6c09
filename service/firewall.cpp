#include "service/firewall.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/registry.h"
#include "service/base_service.h"

namespace service {

using namespace platform;

namespace {

using Traits = std::char_traits<char16_t>;

constexpr const char16_t* kEnabledScope = u":*:Enabled:";
constexpr size_t kListKeyUnits = 128;

// Closes the key on every path out, exceptions included.
class KeyCloser {
 public:
  KeyCloser() = default;
  ~KeyCloser() {
    if (key != nullptr) RegCloseKey(key);
  }
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;

  HKEY key = nullptr;
};

// SYSTEM\ControlSet<nnn>\...\AuthorizedApplications\List, the number in
// three digits.
void FormatListKey(DWORD number, char16_t (&key)[kListKeyUnits]) {
  char narrow[kListKeyUnits];
  std::snprintf(narrow, sizeof narrow,
                "SYSTEM\\ControlSet%03u\\Services\\SharedAccess\\Parameters\\"
                "FirewallPolicy\\StandardProfile\\AuthorizedApplications\\List",
                static_cast<unsigned>(number));
  size_t i = 0;
  for (; narrow[i] != '\0'; ++i) key[i] = static_cast<char16_t>(narrow[i]);
  key[i] = u'\0';
}

}  // namespace

bool ReadCurrentControlSet(DWORD& number) {
  KeyCloser select;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Select", 0, KEY_QUERY_VALUE,
                    &select.key) != ERROR_SUCCESS ||
      select.key == nullptr) {
    return false;
  }
  DWORD size = 1;
  if (RegQueryValueExW(select.key, u"Current", nullptr, nullptr, nullptr,
                       &size) != ERROR_SUCCESS ||
      size == 0) {
    return false;
  }
  const std::unique_ptr<BYTE[]> data(new BYTE[size]);
  if (RegQueryValueExW(select.key, u"Current", nullptr, nullptr, data.get(),
                       &size) != ERROR_SUCCESS ||
      size == 0) {
    return false;
  }
  number = data[0];
  return true;
}

bool AuthorizeInFirewall(const char16_t* path) {
  DWORD number = 0;
  if (path == nullptr || !ReadCurrentControlSet(number)) return false;
  const size_t pathLength = Traits::length(path);
  if (pathLength > kMaxFirewallPathLength) return false;

  char16_t listKey[kListKeyUnits];
  FormatListKey(number, listKey);
  KeyCloser list;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, listKey, 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &list.key,
                      nullptr) != ERROR_SUCCESS ||
      list.key == nullptr) {
    return false;
  }

  const std::unique_ptr<char16_t[]> entry(new char16_t[kFirewallEntryUnits]());
  char16_t* end = entry.get();
  for (const char16_t* part : {path, kEnabledScope, kServiceName}) {
    const size_t length = Traits::length(part);
    Traits::copy(end, part, length);
    end += length;
  }
  const DWORD bytes =
      static_cast<DWORD>((end - entry.get() + 1) * sizeof(char16_t));
  return RegSetValueExW(list.key, path, 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(entry.get()),
                        bytes) == ERROR_SUCCESS;
}

}  // namespace service
