#include "softkey/key_session.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid_bus.h"
#include "platform/machine_root.h"
#include "softkey/change_watch.h"
#include "softkey/errors.h"
#include "softkey/image_format.h"
#include "softkey/key_store.h"

namespace softkey {
namespace {

namespace bus = platform::hid_bus;

// One per key image seen: its lock, held for a whole operation, its login
// state, and the image as last read or written with the state parsed from
// it, on which the operations work.
struct KeySlot {
  std::mutex mutex;
  Session session;
  std::vector<uint8_t> image;
  KeyState state;
  // False: the image must be read again before use. True: it stays what
  // was read while the keys generation stays `generation`.
  bool current = false;
  uint64_t generation = 0;
  Sm2KeyCache sm2_keys;

  // What is kept of the image is no longer trusted; read and parse it
  // again at the next call.
  void Forget() {
    crypto::Wipe(image);
    image.clear();
    state = KeyState{};
    current = false;
    sm2_keys.Clear();
  }
};

struct ListedKey {
  bus::Device device;
  std::optional<uint64_t> serial;  // read at first use
  std::shared_ptr<KeySlot> slot;
};

// The key an index selected, as one call sees it.
struct ResolvedKey {
  std::string key_id;
  uint64_t serial = 0;
  std::shared_ptr<KeySlot> slot;
  bool keys_watched = false;
  uint64_t keys_generation = 0;
};

bool IsSoftwareKey(const bus::Device& device) {
  return device.vendor == bus::kKeyVendorNumber &&
         device.product == bus::kKeyProductNumber;
}

// The library's only state.
class Library {
 public:
  static Library& Instance() {
    static Library library;
    return library;
  }

  uint32_t Resolve(int32_t index, ResolvedKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const ChangeWatch::Generations now = Poll();
    if (const uint32_t result = RefreshBus(now); result != kOk) return result;
    if (index < 0 || static_cast<size_t>(index) >= bus_keys_.size()) {
      return kErrNoSuchKey;
    }
    ListedKey& listed = bus_keys_[static_cast<size_t>(index)];
    if (!listed.serial || !bus_current_) {
      uint64_t serial = 0;
      switch (bus::ReadPlugSerial(listed.device, serial)) {
        case bus::Status::kOk:
          listed.serial = serial;
          break;
        case bus::Status::kNotPlugged:
          bus_current_ = false;
          return kErrNoSuchKey;  // pulled since the listing
        default:
          bus_current_ = false;
          return kErrBusUnreadable;
      }
    }
    key.key_id = listed.device.key_id;
    key.serial = *listed.serial;
    key.slot = listed.slot;
    key.keys_watched = now.keys_watched;
    key.keys_generation = now.keys;
    return kOk;
  }

  uint32_t Count(int32_t& count) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t result = RefreshBus(Poll());
    count = result == kOk ? static_cast<int32_t>(bus_keys_.size()) : 0;
    return result;
  }

  void EndAllLogins() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [path, slot] : slots_) {
      std::lock_guard<std::mutex> slot_lock(slot->mutex);
      slot->session = Session{};
      slot->Forget();
    }
    bus_current_ = false;
    bus_keys_.clear();
    watch_.Invalidate();
  }

 private:
  // Requires mutex_.
  ChangeWatch::Generations Poll() {
    root_ = platform::MachineRoot();
    return watch_.Poll(root_);
  }

  // Lists the bus again unless the listing kept is still current.
  // Requires mutex_.
  uint32_t RefreshBus(const ChangeWatch::Generations& now) {
    if (bus_current_ && now.bus_watched && bus_root_ == root_ &&
        bus_generation_ == now.bus) {
      return kOk;
    }
    bus_current_ = false;
    bus_keys_.clear();
    std::vector<bus::Device> keys;
    if (const uint32_t result = ListPluggedKeys(keys); result != kOk) {
      return result;
    }
    for (bus::Device& device : keys) {
      std::shared_ptr<KeySlot> slot = SlotFor(ImagePath(device.key_id));
      bus_keys_.push_back({std::move(device), std::nullopt, std::move(slot)});
    }
    bus_root_ = root_;
    bus_generation_ = now.bus;
    bus_current_ = now.bus_watched;
    return kOk;
  }

  // Requires mutex_.
  std::shared_ptr<KeySlot> SlotFor(const std::string& image_path) {
    std::shared_ptr<KeySlot>& slot = slots_[image_path];
    if (!slot) slot = std::make_shared<KeySlot>();
    return slot;
  }

  // Guards everything below; held while the bus is read, never while an
  // operation runs.
  std::mutex mutex_;
  ChangeWatch watch_;
  std::string root_;
  std::map<std::string, std::shared_ptr<KeySlot>> slots_;
  // The software keys as last listed, in index order.
  std::vector<ListedKey> bus_keys_;
  std::string bus_root_;
  bool bus_current_ = false;
  uint64_t bus_generation_ = 0;
};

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

// Reads the image again unless what the slot keeps is current; an image
// that did not change is not parsed again. Requires the slot's lock.
uint32_t LoadSlot(const ResolvedKey& key, KeySlot& slot) {
  if (slot.current && key.keys_watched &&
      slot.generation == key.keys_generation) {
    return kOk;
  }
  slot.current = false;
  std::vector<uint8_t> image;
  if (const uint32_t result = ReadImage(key.key_id, image); result != kOk) {
    return result;
  }
  if (image.empty() || image != slot.image) {
    KeyState parsed;
    if (const uint32_t result = ParseKeyImage(key.key_id, image, parsed);
        result != kOk) {
      crypto::Wipe(image);
      return result;
    }
    crypto::Wipe(slot.image);
    slot.image = std::move(image);
    slot.state = std::move(parsed);
    slot.sm2_keys.Retain(slot.state);
  } else {
    crypto::Wipe(image);  // the same bytes as kept: the key's secrets
  }
  // Stamped with the generation seen before the read: a change after that
  // bumps it.
  slot.generation = key.keys_generation;
  slot.current = key.keys_watched;
  return kOk;
}

// Stores the state if the operation changed it: kOk or kErrImageWrite.
// Whether it changed is told by its image, so no field can be missed; the
// image is only built when it did. Requires the slot's lock.
uint32_t StoreIfChanged(KeySlot& slot) {
  if (IsImageOf(slot.state, slot.image)) return kOk;
  std::vector<uint8_t> after = SerializeImage(slot.state);
  if (SaveImage(slot.state.key_id, after) != kOk) {
    // The changed state must not stand: the next call reads what is
    // stored.
    crypto::Wipe(after);
    slot.Forget();
    return kErrImageWrite;
  }
  crypto::Wipe(slot.image);
  slot.image = std::move(after);
  slot.sm2_keys.Retain(slot.state);
  return kOk;
}

// The course of RunOnKey once the key is locked. Requires the slot's lock.
uint32_t RunOnSlot(const ResolvedKey& key, KeySlot& slot, Access access,
                   const Sm2KeyOperation& operation,
                   const KeyOperation* first) {
  if (const uint32_t result = LoadSlot(key, slot); result != kOk) {
    return result;
  }
  if (const uint32_t result = CheckAccess(access, slot.session);
      result != kOk) {
    return result;
  }
  Session session = slot.session;
  if (first != nullptr) {
    const uint32_t result = (*first)(slot.state, session);
    if (StoreIfChanged(slot) != kOk) return kErrImageWrite;
    if (result != kOk) {
      slot.session = session;
      return result;
    }
  }
  const uint32_t result = operation(slot.state, session, slot.sm2_keys);
  if (StoreIfChanged(slot) != kOk) return kErrImageWrite;
  slot.session = session;
  return result;
}

// `first`, when given, runs before `operation`, and what it changed is
// stored before `operation` runs; when it fails, `operation` does not run.
uint32_t RunOnKey(int32_t index, Access access,
                  const Sm2KeyOperation& operation,
                  const KeyOperation* first = nullptr) {
  ResolvedKey key;
  if (const uint32_t result = Library::Instance().Resolve(index, key);
      result != kOk) {
    return result;
  }
  KeySlot& slot = *key.slot;
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (slot.session.plug_serial != key.serial) {
    slot.session = Session{key.serial, false, false};
  }
  try {
    return RunOnSlot(key, slot, access, operation, first);
  } catch (...) {
    // Half an operation's changes must not stand, nor be stored by the
    // next one: what is stored is read again. The logins stay as they were.
    slot.Forget();
    throw;
  }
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
  return RunOnKey(index, access,
                  [&](KeyState& state, Session& session, Sm2KeyCache&) {
                    return operation(state, session);
                  });
}

uint32_t WithKeyAttempt(int32_t index, Access access,
                        const KeyOperation& count_down,
                        const KeyOperation& check) {
  return RunOnKey(
      index, access,
      [&](KeyState& state, Session& session, Sm2KeyCache&) {
        return check(state, session);
      },
      &count_down);
}

uint32_t WithSm2Key(int32_t index, Access access,
                    const Sm2KeyOperation& operation) {
  return RunOnKey(index, access, operation);
}

uint32_t CountKeys(int32_t& count) { return Library::Instance().Count(count); }

void EndAllLogins() { Library::Instance().EndAllLogins(); }

}  // namespace softkey
