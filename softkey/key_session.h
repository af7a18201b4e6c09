// The running library: which plugged key an index selects, the login state
// of each key, and the course that every keyed operation takes.
//
// An operation on a key: resolve the index on the bus, lock the key, load
// its image, check the login that the access table asks for, run, and
// store the image again only when the state changed. Logins live in memory
// and belong to one plugging of the key (its plug serial): pulling the key
// ends them, even when it is plugged again before the next call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/hid_bus.h"

#include "softkey/access_table.h"
#include "softkey/key_state.h"

namespace softkey {

struct Sm2Pair {
  std::array<uint8_t, crypto::kSm2PrivateKeySize> private_key;
  std::array<uint8_t, crypto::kSm2PublicKeySize> public_key;
};

struct Session {
  uint64_t plug_serial = 0;
  bool user = false;
  bool admin = false;
  // The public key of the SM2 private key that signed last, derived once:
  // the stored public key may belong to another pair.
  std::optional<Sm2Pair> sm2_signer;
};

// Changes to the session take effect only when the state, if changed, was
// stored.
using KeyOperation = std::function<uint32_t(KeyState& state, Session& session)>;

uint32_t WithKey(int32_t index, Access access, const KeyOperation& operation);

// The plugged devices that carry the software key's USB numbers, in index
// order: sorted by key id. kOk or kErrBusUnreadable.
uint32_t ListPluggedKeys(std::vector<platform::hid_bus::Device>& keys);

// Their number.
uint32_t CountKeys(int32_t& count);

void EndAllLogins();

}  // namespace softkey
