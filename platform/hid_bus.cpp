#include "platform/hid_bus.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <tuple>

#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "platform/machine_root.h"

namespace platform::hid_bus {
namespace {

constexpr std::string_view kPathPrefix = "\\\\?\\HID#VID_";
constexpr std::string_view kProductMark = "&PID_";
constexpr size_t kSerialDigits = 16;

bool IsKeptInName(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not canonical here
}

bool DecodeName(std::string_view name, std::string& decoded) {
  decoded.clear();
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      decoded.push_back(name[i]);
      continue;
    }
    if (i + 2 >= name.size()) return false;
    const int high = HexValue(name[i + 1]);
    const int low = HexValue(name[i + 2]);
    if (high < 0 || low < 0) return false;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

// Four upper-case hex digits.
bool ParseNumber(std::string_view text, uint16_t& number) {
  if (text.size() != 4) return false;
  number = 0;
  for (char c : text) {
    const int digit = HexValue(c);
    if (digit < 0) return false;
    number = static_cast<uint16_t>(number * 16 + digit);
  }
  return true;
}

std::string EntryPath(const std::string& entry_name) {
  return BusDirectory() + "/" + entry_name;
}

uint64_t FreshSerial() {
  std::random_device source;
  return (static_cast<uint64_t>(source()) << 32) ^ source();
}

}  // namespace

bool IsValidKeyId(std::string_view key_id) {
  if (key_id.empty() || key_id.size() > kMaxKeyIdLength) return false;
  return std::all_of(key_id.begin(), key_id.end(), [](unsigned char c) {
    return IsKeptInName(c) && c != '.';
  });
}

std::string BusDirectory() { return MachineRoot() + "/hid-bus"; }

std::string DevicePath(uint16_t vendor, uint16_t product,
                       std::string_view key_id) {
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "%04X&PID_%04X#", vendor, product);
  std::string path(kPathPrefix);
  path += numbers;
  path += key_id;
  path += '#';
  path += kHidInterfaceClass;
  return path;
}

std::string EntryName(std::string_view device_path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name;
  for (unsigned char c : device_path) {
    if (IsKeptInName(c)) {
      name.push_back(static_cast<char>(c));
    } else {
      name.push_back('%');
      name.push_back(kDigits[c >> 4]);
      name.push_back(kDigits[c & 15]);
    }
  }
  return name;
}

bool ParseEntryName(std::string_view entry_name, Device& device) {
  std::string path;
  if (!DecodeName(entry_name, path) || EntryName(path) != entry_name) {
    return false;
  }
  std::string_view rest(path);
  if (rest.substr(0, kPathPrefix.size()) != kPathPrefix) return false;
  rest.remove_prefix(kPathPrefix.size());
  uint16_t vendor = 0;
  uint16_t product = 0;
  if (rest.size() < 4 + kProductMark.size() + 4 + 1 ||
      !ParseNumber(rest.substr(0, 4), vendor) ||
      rest.substr(4, kProductMark.size()) != kProductMark ||
      !ParseNumber(rest.substr(4 + kProductMark.size(), 4), product) ||
      rest[4 + kProductMark.size() + 4] != '#') {
    return false;
  }
  rest.remove_prefix(4 + kProductMark.size() + 4 + 1);
  const std::string_view suffix = kHidInterfaceClass;
  if (rest.size() < suffix.size() + 1 ||
      rest.substr(rest.size() - suffix.size()) != suffix ||
      rest[rest.size() - suffix.size() - 1] != '#') {
    return false;
  }
  const std::string_view key_id =
      rest.substr(0, rest.size() - suffix.size() - 1);
  if (!IsValidKeyId(key_id)) return false;
  device.entry_name = std::string(entry_name);
  device.device_path = path;
  device.key_id = std::string(key_id);
  device.vendor = vendor;
  device.product = product;
  return true;
}

Status List(std::vector<Device>& devices) {
  devices.clear();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(BusDirectory().c_str()),
                                          closedir);
  if (!dir) return errno == ENOENT ? Status::kOk : Status::kIoError;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    Device device;
    if (ParseEntryName(entry->d_name, device)) devices.push_back(device);
  }
  if (errno != 0) return Status::kIoError;
  std::sort(devices.begin(), devices.end(),
            [](const Device& a, const Device& b) {
              return std::tie(a.key_id, a.vendor, a.product) <
                     std::tie(b.key_id, b.vendor, b.product);
            });
  return Status::kOk;
}

Status Plug(std::string_view key_id, uint16_t vendor, uint16_t product) {
  if (!IsValidKeyId(key_id)) return Status::kInvalid;
  const std::string bus = BusDirectory();
  if (!MakePrivateDirectory(bus)) return Status::kIoError;
  std::vector<Device> devices;
  if (List(devices) != Status::kOk) return Status::kIoError;
  for (const Device& device : devices) {
    if (device.key_id == key_id) return Status::kAlreadyPlugged;
  }

  // Written aside and linked into place, so that the entry never appears
  // without its serial and a second plug fails.
  char serial[kSerialDigits + 2];
  std::snprintf(serial, sizeof serial, "%016llx\n",
                static_cast<unsigned long long>(FreshSerial()));
  switch (CreateFileExclusively(
      EntryPath(EntryName(DevicePath(vendor, product, key_id))), serial,
      kSerialDigits + 1)) {
    case FileWrite::kOk:
      return Status::kOk;
    case FileWrite::kExists:
      return Status::kAlreadyPlugged;
    case FileWrite::kFailed:
      break;
  }
  return Status::kIoError;
}

Status Pull(std::string_view key_id) {
  if (!IsValidKeyId(key_id)) return Status::kInvalid;
  std::vector<Device> devices;
  if (List(devices) != Status::kOk) return Status::kIoError;
  bool pulled = false;
  for (const Device& device : devices) {
    if (device.key_id != key_id) continue;
    if (unlink(EntryPath(device.entry_name).c_str()) == 0) {
      pulled = true;
    } else if (errno != ENOENT) {
      return Status::kIoError;
    }
  }
  if (!pulled) return Status::kNotPlugged;
  return SyncDirectory(BusDirectory()) ? Status::kOk : Status::kIoError;
}

Status ReadPlugSerial(const Device& device, uint64_t& serial) {
  const FileDescriptor fd(open(EntryPath(device.entry_name).c_str(),
                               O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    return errno == ENOENT ? Status::kNotPlugged : Status::kIoError;
  }
  char text[kSerialDigits + 2] = {};
  const ssize_t n = read(fd.get(), text, sizeof text);
  if (n != static_cast<ssize_t>(kSerialDigits + 1) ||
      text[kSerialDigits] != '\n') {
    return Status::kIoError;
  }
  serial = 0;
  for (size_t i = 0; i < kSerialDigits; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return Status::kIoError;
    serial = serial * 16 + static_cast<uint64_t>(digit);
  }
  return Status::kOk;
}

}  // namespace platform::hid_bus
