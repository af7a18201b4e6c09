// The virtual HID bus: a directory under the machine root in which every
// plugged device is one entry. The entry's file name is the percent
// encoding of the device's path, spelled as a Windows HID interface path:
//
//   \\?\HID#VID_D0E1&PID_A001#<key id>#{4d1e55b2-f16f-11cf-88cb-001111000030}
//
// so that a watcher of the directory can hand the path on as an arrival or
// removal broadcast. The entry's content is the plug serial: 16 hex digits
// and a line feed, drawn afresh at every plugging, so that a reader can
// tell a key that was pulled and plugged again from one that stayed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::hid_bus {

// The software key's USB numbers, as a device path spells them (upper-case
// hex), and as numbers.
constexpr const char* kKeyVendorId = "D0E1";
constexpr const char* kKeyProductId = "A001";
constexpr const char16_t* kKeyVendorIdWide = u"D0E1";
constexpr const char16_t* kKeyProductIdWide = u"A001";
constexpr uint16_t kKeyVendorNumber = 0xD0E1;
constexpr uint16_t kKeyProductNumber = 0xA001;

// The HID device interface class, as it ends every device path.
constexpr const char* kHidInterfaceClass =
    "{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A key id is 1 to 32 of A-Z, a-z, 0-9, "_" and "-". It is the instance
// part of the device path and names the key's image.
constexpr size_t kMaxKeyIdLength = 32;
bool IsValidKeyId(std::string_view key_id);

struct Device {
  std::string entry_name;   // file name in the bus directory
  std::string device_path;  // the decoded name
  std::string key_id;
  uint16_t vendor = 0;
  uint16_t product = 0;
};

enum class Status { kOk, kAlreadyPlugged, kNotPlugged, kInvalid, kIoError };

// <machine root>/hid-bus
std::string BusDirectory();

std::string DevicePath(uint16_t vendor, uint16_t product,
                       std::string_view key_id);
// Percent encoding: A-Z, a-z, 0-9, "_", "." and "-" stay, every other byte
// becomes "%" and two upper-case hex digits. Never holds a slash.
std::string EntryName(std::string_view device_path);
// False for a name that is not the canonical encoding of a device path of
// the form above (hidden files, temporaries and foreign names included).
bool ParseEntryName(std::string_view entry_name, Device& device);

// The plugged devices sorted by key id (byte order), then by vendor and
// product; entries that do not parse are skipped. A bus directory that
// does not exist is an empty bus; one that cannot be read is kIoError.
Status List(std::vector<Device>& devices);

// Plugs the key: its entry appears at once with its serial in it (written
// aside and linked into place). kAlreadyPlugged when an entry of this key
// id is on the bus already.
Status Plug(std::string_view key_id, uint16_t vendor = kKeyVendorNumber,
            uint16_t product = kKeyProductNumber);
// Removes every entry of the key id; kNotPlugged when there is none.
Status Pull(std::string_view key_id);

// The plug serial of a listed device; kNotPlugged when its entry is gone.
Status ReadPlugSerial(const Device& device, uint64_t& serial);

}  // namespace platform::hid_bus
