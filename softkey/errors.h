// Result codes of the software key's operations. Each cause has a code of
// its own; all lie below 0x80000000, so they reach a page unchanged by the
// protocol's clearing of bit 31, and none is 8 or 255, which the protocol
// answers with for reasons of its own. softkey/README.md explains them.
#pragma once

#include <cstdint>

namespace softkey {

enum ResultCode : uint32_t {
  kOk = 0,

  // The key index and the bus.
  kErrNoSuchKey = 0x0101,      // the index selects no plugged key
  kErrBusUnreadable = 0x0102,  // the bus directory cannot be read
  kErrBadKeyId = 0x0103,       // not a key id (tool and store only)

  // The key's image.
  kErrImageMissing = 0x0201,  // the plugged key has no image
  kErrImageDamaged = 0x0202,  // truncated, wrong checksum or a bad field
  kErrImageVersion = 0x0203,  // a format version this library cannot read
  kErrImageRead = 0x0204,     // the image cannot be opened or read
  kErrImageWrite = 0x0205,    // the new state was not stored; the old stays
  kErrKeyExists = 0x0206,     // a key of that id exists (tool and store only)

  // Logins.
  kErrUserLoginRequired = 0x0301,
  kErrAdminLoginRequired = 0x0302,
  kErrWrongPassword = 0x0303,   // the retry counter went down by one
  kErrPasswordLocked = 0x0304,  // the retry counter stands at zero

  // Arguments.
  kErrNullArgument = 0x0401,
  kErrNegativeLength = 0x0402,
  kErrLengthTooLarge = 0x0403,    // over the caller's area or the input limit
  kErrNotBlockMultiple = 0x0404,  // not a multiple of the cipher's block
  kErrOutsideDataArea = 0x0405,   // address and length leave the data area
  kErrTextTooLong = 0x0406,       // over the key's limit for that text
  kErrBadText = 0x0407,           // a product name that is not valid UTF-16
  kErrBadPasswordText = 0x0408,   // a new password empty or over 64 bytes
  kErrBadAttemptCount = 0x0409,   // a retry maximum outside 1 to 255
  kErrBadLed = 0x040A,            // an LED state other than 0, 1 or 2
  kErrBadModuleIndex = 0x040B,
  kErrBadModuleValue = 0x040C,        // a negative module value
  kErrBadModuleMode = 0x040D,         // a module mode other than 0 or 1
  kErrModuleNotDecreasable = 0x040E,  // the module's mode forbids it
  kErrModuleZero = 0x040F,            // the module's value is 0 already
  kErrBadClientCount = 0x0410,        // a count outside 0 to 65535
  kErrBadClock = 0x0411,              // a valid time outside the calendar
  kErrClockUnavailable = 0x0412,      // the machine's time is not in 2000-2255
  kErrBadIterations = 0x0413,         // a PBKDF2 count outside 1 to 10000000
  kErrBadLaunchMode = 0x0414,         // an auto-run launch mode other than 0, 1
  kErrLengthBeyondText = 0x0415,      // a length past the text's terminator

  // Keys and cryptography.
  kErrBadKeyText = 0x0501,  // a cipher or HMAC key text of the wrong form
  kErrBad3desFlag = 0x0502,
  kErrKeyNotSet = 0x0503,  // the key that the operation uses is not set
  kErrBadSm2PrivateKey = 0x0504,
  kErrBadSm2PublicKey = 0x0505,
  kErrSignatureInvalid = 0x0506,
  kErrBadCiphertextText = 0x0507,  // SM2 input not hex of even length
  kErrDecryptFailed = 0x0508,      // SM2 ciphertext that does not decrypt
  kErrOutputTooLarge = 0x0509,     // SM2 plaintext that may not fit 4095
  kErrCryptoFailure = 0x050A,      // the cryptographic library failed
  kErrEmptyInput = 0x050B,         // SM2 encryption of nothing

  // The library itself.
  kErrInternalFailure = 0x0601,  // an exception inside an operation
};

}  // namespace softkey
