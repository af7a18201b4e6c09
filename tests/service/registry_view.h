// Reading and seeding the registry hive in a test's machine root.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace service_test {

struct Value {
  platform::DWORD type = 0;
  std::vector<uint8_t> data;
};

bool KeyExists(const std::u16string& key);
std::optional<Value> ReadValue(const std::u16string& key,
                               const std::u16string& name);
bool WriteValue(const std::u16string& key, const std::u16string& name,
                platform::DWORD type, const std::vector<uint8_t>& data);
// SYSTEM\Select\Current as a 32-bit value.
bool SetCurrentControlSet(uint32_t number);

// The firewall list key of control set `number`, and the data the entry
// for `path` must hold: the path, ":*:Enabled:DorelWebSocket" and the
// terminator, as UTF-16 bytes.
std::u16string ListKey(unsigned number);
std::vector<uint8_t> EntryData(const std::u16string& path);

// ASCII texts only.
std::u16string Widen(const std::string& text);

}  // namespace service_test
