// dorel-key: creates software keys, plugs them into the virtual HID bus,
// pulls them out, lists them and shows what anyone near a key may learn
// about it. It never prints a password, a hash, a cipher key, the private
// key, the data area or the module cells.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/hid_bus.h"
#include "platform/machine_root.h"
#include "softkey/errors.h"
#include "softkey/factory.h"
#include "softkey/key_session.h"
#include "softkey/key_store.h"

namespace {

namespace bus = platform::hid_bus;
using softkey::FactorySettings;
using softkey::KeyState;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: dorel-key create <id> [option value]...\n"
    "       dorel-key plug <id>\n"
    "       dorel-key pull <id>\n"
    "       dorel-key list\n"
    "       dorel-key show <id>\n"
    "\n"
    "A key id is 1 to 32 of A-Z a-z 0-9 _ -. Keys live in the machine root,\n"
    "$DOREL_MACHINE_ROOT (default /var/lib/dorel).\n"
    "\n"
    "Factory settings of create, with their defaults:\n"
    "  --hid N              hardware ID (random)\n"
    "  --type N             key type (1)\n"
    "  --level N            key level, 0-255 (1)\n"
    "  --firmware TEXT      firmware version, at most 31 bytes (1.0.0)\n"
    "  --product-name TEXT  product name, at most 16 bytes (Dorel Soft Key)\n"
    "  --soft-id TEXT       software-ID string, at most 8 bytes (DOREL001)\n"
    "  --user-password TEXT   1-64 bytes (12345678)\n"
    "  --admin-password TEXT  1-64 bytes (admin123)\n"
    "  --user-attempts N    retry maximum, 1-255 (10)\n"
    "  --admin-attempts N   retry maximum, 1-255 (10)\n"
    "  --iterations N       PBKDF2 iterations of the password hashes (100000)\n"
    "  --vendor HEX         USB vendor number, 4 hex digits (D0E1)\n"
    "  --product HEX        USB product number, 4 hex digits (A001)\n"
    "  --autorun TEXT       auto-run text, at most 511 bytes (none)\n"
    "  --launch-mode N      0 = open as an address, 1 = run as a program (0)\n"
    "  --valid-time 'YYYY-MM-DD hh:mm:ss'  (2099-12-31 23:59:59)\n";

// `code`: the key's result code behind the failure, if there is one.
int Fail(const std::string& what, uint32_t code = 0) {
  if (code != 0) {
    std::fprintf(stderr, "dorel-key: %s (code 0x%04X)\n", what.c_str(), code);
  } else {
    std::fprintf(stderr, "dorel-key: %s\n", what.c_str());
  }
  return kExitFailure;
}

int Usage(const std::string& what) {
  std::fprintf(stderr, "dorel-key: %s\n\n%s", what.c_str(), kUsage);
  return kExitUsage;
}

bool ParseUnsigned(const std::string& text, int base, unsigned long maximum,
                   unsigned long& value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoul(text.c_str(), &end, base);
  return errno == 0 && *end == '\0' && value <= maximum;
}

// Decimal, or hex after "0x".
template <typename T>
std::function<bool(const std::string&)> Number(T& field, unsigned long max) {
  return [&field, max](const std::string& text) {
    const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    unsigned long value = 0;
    if (!ParseUnsigned(hex ? text.substr(2) : text, hex ? 16 : 10, max,
                       value)) {
      return false;
    }
    field = static_cast<T>(value);
    return true;
  };
}

std::function<bool(const std::string&)> Text(std::string& field) {
  return [&field](const std::string& text) {
    field = text;
    return true;
  };
}

std::function<bool(const std::string&)> HexNumber(uint16_t& field) {
  return [&field](const std::string& text) {
    unsigned long value = 0;
    if (text.size() != 4 || !ParseUnsigned(text, 16, 0xFFFF, value)) {
      return false;
    }
    field = static_cast<uint16_t>(value);
    return true;
  };
}

bool ParseClock(const std::string& text, softkey::ClockRecord& clock) {
  unsigned year, month, day, hour, minute, second;
  char tail;
  if (std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &year, &month,
                  &day, &hour, &minute, &second, &tail) != 6 ||
      year < 2000 || year > 2255 || month > 255 || day > 255 || hour > 255 ||
      minute > 255 || second > 255) {
    return false;
  }
  clock = {static_cast<uint8_t>(year - 2000), static_cast<uint8_t>(month),
           static_cast<uint8_t>(day),         static_cast<uint8_t>(hour),
           static_cast<uint8_t>(minute),      static_cast<uint8_t>(second)};
  return softkey::IsValidClock(clock);
}

int Create(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("create needs a key id");
  FactorySettings settings;
  settings.key_id = args[0];
  uint32_t hid = 0;
  bool hid_given = false;
  const std::map<std::string, std::function<bool(const std::string&)>> options =
      {
          {"--hid",
           [&](const std::string& text) {
             hid_given = true;
             return Number(hid, 0xFFFFFFFFul)(text);
           }},
          {"--type", Number(settings.type, 0xFFFFFFFFul)},
          {"--level", Number(settings.level, 255)},
          {"--firmware", Text(settings.firmware_version)},
          {"--product-name", Text(settings.product_name)},
          {"--soft-id", Text(settings.soft_id)},
          {"--user-password", Text(settings.user_password)},
          {"--admin-password", Text(settings.admin_password)},
          {"--user-attempts", Number(settings.user_attempts, 255)},
          {"--admin-attempts", Number(settings.admin_attempts, 255)},
          {"--iterations", Number(settings.password_iterations, 0xFFFFFFFFul)},
          {"--vendor", HexNumber(settings.vendor)},
          {"--product", HexNumber(settings.product)},
          {"--autorun", Text(settings.autorun)},
          {"--launch-mode", Number(settings.launch_mode, 255)},
          {"--valid-time",
           [&](const std::string& text) {
             return ParseClock(text, settings.valid_time);
           }},
      };
  for (size_t i = 1; i < args.size(); i += 2) {
    const auto option = options.find(args[i]);
    if (option == options.end()) return Usage("unknown option " + args[i]);
    if (i + 1 >= args.size()) return Usage(args[i] + " needs a value");
    if (!option->second(args[i + 1])) {
      return Usage("bad value for " + args[i] + ": " + args[i + 1]);
    }
  }
  if (hid_given) settings.hid = hid;

  KeyState state;
  if (const uint32_t r = softkey::MakeFactoryState(settings, state)) {
    return Fail("the settings are outside the key's limits", r);
  }
  if (const uint32_t r = softkey::CreateKey(state)) {
    return Fail(r == softkey::kErrKeyExists
                    ? "key " + settings.key_id + " exists already"
                    : "cannot store the key",
                r);
  }
  std::printf("created %s\n", settings.key_id.c_str());
  return 0;
}

int Plug(const std::string& id) {
  KeyState state;
  if (const uint32_t r = softkey::LoadKey(id, state)) {
    return Fail("cannot read key " + id, r);
  }
  switch (bus::Plug(id, state.vendor, state.product)) {
    case bus::Status::kOk:
      std::printf("plugged %s\n", id.c_str());
      return 0;
    case bus::Status::kAlreadyPlugged:
      return Fail("key " + id + " is plugged already");
    default:
      return Fail("cannot write " + bus::BusDirectory());
  }
}

int Pull(const std::string& id) {
  switch (bus::Pull(id)) {
    case bus::Status::kOk:
      std::printf("pulled %s\n", id.c_str());
      return 0;
    case bus::Status::kNotPlugged:
      return Fail("key " + id + " is not plugged");
    default:
      return Fail("cannot write " + bus::BusDirectory());
  }
}

// Where a key stands on the bus: "not plugged", "plugged, index N", or
// plugged with USB numbers that the library does not serve.
struct BusView {
  std::map<std::string, bus::Device> plugged;
  std::map<std::string, size_t> index;
};

bool ReadBus(BusView& view) {
  std::vector<bus::Device> devices;
  std::vector<bus::Device> keys;
  if (bus::List(devices) != bus::Status::kOk ||
      softkey::ListPluggedKeys(keys) != softkey::kOk) {
    return false;
  }
  for (const bus::Device& device : devices)
    view.plugged[device.key_id] = device;
  for (size_t i = 0; i < keys.size(); ++i) view.index[keys[i].key_id] = i;
  return true;
}

std::string Placement(const BusView& view, const std::string& id) {
  if (!view.plugged.count(id)) return "not plugged";
  const auto index = view.index.find(id);
  if (index == view.index.end()) return "plugged, foreign USB numbers";
  return "plugged, index " + std::to_string(index->second);
}

int List() {
  std::vector<std::string> ids;
  BusView view;
  if (!softkey::ListKeyIds(ids)) {
    return Fail("cannot read " + softkey::KeysDirectory());
  }
  if (!ReadBus(view)) {
    return Fail("cannot read " + bus::BusDirectory());
  }
  std::set<std::string> all(ids.begin(), ids.end());
  for (const auto& [id, device] : view.plugged) all.insert(id);
  for (const std::string& id : all) {
    const bool has_image = std::binary_search(ids.begin(), ids.end(), id);
    std::printf("%-32s  %s%s\n", id.c_str(), Placement(view, id).c_str(),
                has_image ? "" : ", no image");
  }
  return 0;
}

std::string ClockText(const softkey::ClockRecord& c) {
  char text[32];
  std::snprintf(text, sizeof text, "20%02u-%02u-%02u %02u:%02u:%02u", c[0],
                c[1], c[2], c[3], c[4], c[5]);
  return text;
}

const char* SetOrNot(bool set) { return set ? "set" : "not set"; }

// A text that a page may have set, with its control characters (C0, DEL
// and C1 in UTF-8) as \xHH, so that it cannot drive the terminal.
std::string Printable(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c >= 0x20 && c != 0x7F && !c1) {
      shown.push_back(static_cast<char>(c));
      continue;
    }
    const size_t count = c1 ? 2 : 1;
    for (size_t k = 0; k < count; ++k) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X",
                    static_cast<unsigned char>(text[i + k]));
      shown += escaped;
    }
    i += count - 1;
  }
  return shown;
}

int Show(const std::string& id) {
  KeyState s;
  if (const uint32_t r = softkey::LoadKey(id, s)) {
    return Fail("cannot read key " + id, r);
  }
  BusView view;
  if (!ReadBus(view)) {
    return Fail("cannot read " + bus::BusDirectory());
  }
  static const char* const kLed[] = {"off", "on", "blinking"};
  static const char* const kLaunch[] = {"address", "program"};
  std::printf("id               %s\n", s.key_id.c_str());
  std::printf("bus              %s\n", Placement(view, id).c_str());
  std::printf("device path      %s\n",
              bus::DevicePath(s.vendor, s.product, id).c_str());
  std::printf("vendor, product  %04X %04X\n", s.vendor, s.product);
  std::printf("hardware ID      %u (0x%08X)\n", s.hid, s.hid);
  std::printf("type, level      %u, %u\n", s.type, s.level);
  std::printf("firmware         %s\n", Printable(s.firmware_version).c_str());
  std::printf("product name     %s\n", Printable(s.product_name).c_str());
  std::printf("software ID      %s\n", Printable(s.soft_id).c_str());
  std::printf("user attempts    %u of %u%s\n", s.user.current_attempts,
              s.user.maximum_attempts,
              s.user.current_attempts == 0 ? ", locked" : "");
  std::printf("admin attempts   %u of %u%s\n", s.admin.current_attempts,
              s.admin.maximum_attempts,
              s.admin.current_attempts == 0 ? ", locked" : "");
  std::printf("LED              %s\n", kLed[s.led]);
  if (s.autorun.empty()) {
    std::printf("auto-run         none\n");
  } else {
    std::printf("auto-run         %s (%s)\n", Printable(s.autorun).c_str(),
                kLaunch[s.launch_mode]);
  }
  std::printf("max clients      %u\n", s.max_clients);
  std::printf("valid time       %s\n", ClockText(s.valid_time).c_str());
  std::printf("DES key          %s\n", SetOrNot(!s.des_key.empty()));
  std::printf("3DES key         %s\n", SetOrNot(!s.triple_des_key.empty()));
  std::printf("SM4 key          %s\n", SetOrNot(!s.sm4_key.empty()));
  std::printf("HMAC-MD5 key     %s\n", SetOrNot(!s.hmac_md5_key.empty()));
  std::printf("HMAC-SHA1 key    %s\n", SetOrNot(!s.hmac_sha1_key.empty()));
  std::printf("SM2 private key  %s\n", SetOrNot(s.sm2_private.has_value()));
  std::printf("SM2 public key   ");
  if (s.sm2_public) {
    for (uint8_t byte : *s.sm2_public) std::printf("%02X", byte);
    std::printf("\n");
  } else {
    std::printf("not set\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command");
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "create") return Create(rest);
  if (command == "list" && rest.empty()) return List();
  if (rest.size() == 1 && !bus::IsValidKeyId(rest[0])) {
    return Fail("not a key id: " + rest[0]);
  }
  if (command == "plug" && rest.size() == 1) return Plug(rest[0]);
  if (command == "pull" && rest.size() == 1) return Pull(rest[0]);
  if (command == "show" && rest.size() == 1) return Show(rest[0]);
  return Usage("unknown command or wrong arguments: " + command);
}
