#include "softkey/key_session.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid_bus.h"
#include "softkey/errors.h"
#include "softkey/image_format.h"
#include "softkey/key_store.h"

namespace softkey {
namespace {

namespace bus = platform::hid_bus;

// One per key image seen: its lock, held for a whole operation, its login
// state, and the image as last read or written with its parsed state, so
// that an image that did not change is not parsed again.
struct KeySlot {
  std::mutex mutex;
  Session session;
  std::vector<uint8_t> image;
  KeyState state;
};

// The library's only state.
class Library {
 public:
  static Library& Instance() {
    static Library library;
    return library;
  }

  std::shared_ptr<KeySlot> SlotFor(const std::string& image_path) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<KeySlot>& slot = slots_[image_path];
    if (!slot) slot = std::make_shared<KeySlot>();
    return slot;
  }

  void EndAllLogins() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [path, slot] : slots_) {
      std::lock_guard<std::mutex> slot_lock(slot->mutex);
      slot->session = Session{};
    }
  }

 private:
  std::mutex mutex_;  // guards slots_, never held while an operation runs
  std::map<std::string, std::shared_ptr<KeySlot>> slots_;
};

bool IsSoftwareKey(const bus::Device& device) {
  return device.vendor == bus::kKeyVendorNumber &&
         device.product == bus::kKeyProductNumber;
}

uint32_t ResolveKey(int32_t index, bus::Device& key, uint64_t& serial) {
  std::vector<bus::Device> keys;
  if (const uint32_t result = ListPluggedKeys(keys); result != kOk)
    return result;
  if (index < 0 || static_cast<size_t>(index) >= keys.size()) {
    return kErrNoSuchKey;
  }
  key = keys[static_cast<size_t>(index)];
  switch (bus::ReadPlugSerial(key, serial)) {
    case bus::Status::kOk:
      return kOk;
    case bus::Status::kNotPlugged:
      return kErrNoSuchKey;  // pulled since the listing
    default:
      return kErrBusUnreadable;
  }
}

uint32_t CheckAccess(Access access, const Session& session) {
  switch (access) {
    case Access::kNone:
      return kOk;
    case Access::kUser:
      return session.user || session.admin ? kOk : kErrUserLoginRequired;
    case Access::kAdmin:
      return session.admin ? kOk : kErrAdminLoginRequired;
  }
  return kErrAdminLoginRequired;
}

}  // namespace

uint32_t ListPluggedKeys(std::vector<bus::Device>& keys) {
  std::vector<bus::Device> devices;
  keys.clear();
  if (bus::List(devices) != bus::Status::kOk) return kErrBusUnreadable;
  for (bus::Device& device : devices) {
    if (IsSoftwareKey(device)) keys.push_back(std::move(device));
  }
  return kOk;
}

uint32_t WithKey(int32_t index, Access access, const KeyOperation& operation) {
  bus::Device key;
  uint64_t serial = 0;
  if (const uint32_t result = ResolveKey(index, key, serial); result != kOk) {
    return result;
  }
  const std::shared_ptr<KeySlot> slot =
      Library::Instance().SlotFor(ImagePath(key.key_id));
  std::lock_guard<std::mutex> lock(slot->mutex);
  if (slot->session.plug_serial != serial)
    slot->session = Session{serial, false, false, std::nullopt};

  // The image is read at every call, so that a change made by another
  // process (the key tool) is seen at once.
  std::vector<uint8_t> image;
  if (const uint32_t result = ReadImage(key.key_id, image); result != kOk) {
    return result;
  }
  if (image.empty() || image != slot->image) {
    KeyState parsed;
    if (const uint32_t result = ParseKeyImage(key.key_id, image, parsed);
        result != kOk) {
      return result;
    }
    slot->image = std::move(image);
    slot->state = std::move(parsed);
  }
  if (const uint32_t result = CheckAccess(access, slot->session);
      result != kOk) {
    return result;
  }
  KeyState state = slot->state;
  Session session = slot->session;
  const uint32_t result = operation(state, session);
  std::vector<uint8_t> after = SerializeImage(state);
  if (after != slot->image) {
    if (SaveImage(state.key_id, after) != kOk) return kErrImageWrite;
    slot->image = std::move(after);
    slot->state = std::move(state);
  }
  slot->session = session;
  return result;
}

uint32_t CountKeys(int32_t& count) {
  std::vector<bus::Device> keys;
  const uint32_t result = ListPluggedKeys(keys);
  count = static_cast<int32_t>(keys.size());
  return result;
}

void EndAllLogins() { Library::Instance().EndAllLogins(); }

}  // namespace softkey
