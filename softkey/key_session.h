// The running library: which plugged key an index selects, the login state
// of each key, and the course that every keyed operation takes.
//
// An operation on a key: resolve the index on the bus, lock the key, load
// its image, check the login that the access table asks for, run, and
// store the image again only when the state changed. Logins live in memory
// and belong to one plugging of the key (its plug serial): pulling the key
// ends them, even when it is plugged again before the next call.
//
// The bus listing, the plug serials and the parsed images are kept between
// calls for as long as no change to the bus or keys directory has been
// seen (change_watch.h); without that watch they are read at every call.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/hid_bus.h"

#include "softkey/access_table.h"
#include "softkey/key_state.h"
#include "softkey/sm2_key_cache.h"

namespace softkey {

struct Session {
  uint64_t plug_serial = 0;
  bool user = false;
  bool admin = false;
};

// The operation works on the key's state in place, under the key's lock.
// Changes to the session take effect only when the state, if changed, was
// stored; a state that could not be stored is dropped and read again.
using KeyOperation = std::function<uint32_t(KeyState& state, Session& session)>;
// The same for SM2 operations, with the key's prepared SM2 keys.
using Sm2KeyOperation = std::function<uint32_t(
    KeyState& state, Session& session, Sm2KeyCache& sm2_keys)>;

uint32_t WithKey(int32_t index, Access access, const KeyOperation& operation);
uint32_t WithSm2Key(int32_t index, Access access,
                    const Sm2KeyOperation& operation);
// An attempt on a secret (a login): `count_down` runs and its change is
// stored before `check` runs, so that no password is checked on an attempt
// that could not be counted; `check` runs only when `count_down` gave kOk.
uint32_t WithKeyAttempt(int32_t index, Access access,
                        const KeyOperation& count_down,
                        const KeyOperation& check);

// The plugged devices that carry the software key's USB numbers, in index
// order: sorted by key id. kOk or kErrBusUnreadable. Read from the bus.
uint32_t ListPluggedKeys(std::vector<platform::hid_bus::Device>& keys);

// Their number.
uint32_t CountKeys(int32_t& count);

// Ends every login and drops everything kept of the keys.
void EndAllLogins();

}  // namespace softkey
