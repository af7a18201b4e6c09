/*
 * Draws random bytes from the shared library context; a size of zero succeeds even with a null
 * pointer.
 */
#include <openssl/rand.h>

#include "softkey/crypto/crypto.h"
#include "softkey/crypto/library.h"

namespace softkey::crypto {

bool RandomBytes(uint8_t* out, size_t size) {
  if (size == 0) return true;
  if (out == nullptr) return false;
  return RAND_bytes_ex(detail::Library::Get().ctx(), out, size, 0) == 1;
}

}  // namespace softkey::crypto
