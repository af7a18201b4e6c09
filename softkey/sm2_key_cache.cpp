#include "softkey/sm2_key_cache.h"

#include "softkey/op_support.h"

namespace softkey {

const crypto::Sm2Key* Sm2KeyCache::Private(const KeyState& state) {
  if (!state.sm2_private) return nullptr;
  const crypto::ByteView stored = View(*state.sm2_private);
  if (!private_.MadeFrom(stored)) {
    private_ = crypto::Sm2Key::FromPrivate(stored);
  }
  return private_.empty() ? nullptr : &private_;
}

const crypto::Sm2Key* Sm2KeyCache::Public(const KeyState& state) {
  if (!state.sm2_public) return nullptr;
  const crypto::ByteView stored = View(*state.sm2_public);
  if (!public_.MadeFrom(stored)) public_ = crypto::Sm2Key::FromPublic(stored);
  return public_.empty() ? nullptr : &public_;
}

void Sm2KeyCache::Retain(const KeyState& state) {
  if (!state.sm2_private || !private_.MadeFrom(View(*state.sm2_private))) {
    private_ = crypto::Sm2Key();
  }
  if (!state.sm2_public || !public_.MadeFrom(View(*state.sm2_public))) {
    public_ = crypto::Sm2Key();
  }
}

void Sm2KeyCache::Clear() {
  private_ = crypto::Sm2Key();
  public_ = crypto::Sm2Key();
}

}  // namespace softkey
