// The SM2 keys of one key's stored pair, imported into the crypto library
// once and kept while the stored bytes stay the same: each use compares
// them with the bytes the prepared key was made from, so a changed,
// rolled-back or re-read state can never be served by a stale key.
#pragma once

#include "softkey/crypto/crypto.h"
#include "softkey/key_state.h"

namespace softkey {

class Sm2KeyCache {
 public:
  // The pair of state.sm2_private, for signing and decryption; null when
  // the state holds no private key or it does not import.
  const crypto::Sm2Key* Private(const KeyState& state);
  // state.sm2_public, for verification and encryption; null likewise.
  const crypto::Sm2Key* Public(const KeyState& state);

  // Frees (and wipes) the keys that no longer match the state.
  void Retain(const KeyState& state);
  void Clear();

 private:
  crypto::Sm2Key private_;
  crypto::Sm2Key public_;
};

}  // namespace softkey
