#include <openssl/crypto.h>

#include "softkey/crypto/crypto.h"

namespace softkey::crypto {

void Wipe(void* data, size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace softkey::crypto
