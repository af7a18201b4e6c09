#include "protocol/codecs.h"

#include <cstring>
#include <string>

#include "platform/codepage.h"

namespace protocol {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int DecodeHex(const char* hex, int length, uint8_t* destination) {
  // Every character is checked first, so a short text stops at its
  // terminator and nothing is written for a rejected text.
  for (int i = 0; i < length; ++i) {
    if (HexDigit(hex[i]) < 0) return 0;
  }
  const int n = length / 2;
  for (int i = 0; i < n; ++i) {
    destination[i] = static_cast<uint8_t>(HexDigit(hex[2 * i]) << 4 |
                                          HexDigit(hex[2 * i + 1]));
  }
  return n > 0 ? n : 0;
}

void EncodeHex(const uint8_t* bytes, int count, char* destination) {
  static constexpr char kDigits[] = "0123456789abcdef";
  if (count <= 0) return;
  // In size_t: 2 * count overflows an int from a count of 2^30 on.
  const size_t n = static_cast<size_t>(count);
  for (size_t i = 0; i < n; ++i) {
    destination[2 * i] = kDigits[bytes[i] >> 4];
    destination[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  destination[2 * n] = '\0';
}

}  // namespace

int WideToMultiByte(const char16_t* source, int source_length,
                    char* destination, uint32_t code_page) {
  // Measured in UTF-8 whatever the code page; a code page that needs more
  // bytes than that fails in the second call.
  const int measure =
      platform::WideCharToMultiByte(platform::CP_UTF8, 0, source, source_length,
                                    nullptr, 0, nullptr, nullptr);
  if (measure <= 0) return 0;
  std::memset(destination, 0, size_t(measure) + 1);
  return platform::WideCharToMultiByte(code_page, 0, source, source_length,
                                       destination, measure, nullptr, nullptr);
}

int AnsiToWide(const char* source, char16_t* destination) {
  const int length = static_cast<int>(std::strlen(source));
  const int n = platform::MultiByteToWideChar(platform::CP_ACP, 0, source,
                                              length, nullptr, 0);
  // A failed measure leaves nothing to convert.
  const int written =
      n > 0 ? platform::MultiByteToWideChar(platform::CP_ACP, 0, source, length,
                                            destination, n)
            : 0;
  destination[n > 0 ? n : 0] = 0;
  return written;
}

char* ToUpperAscii(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  }
  return text;
}

bool ReplaceAll(char* text, size_t capacity, const char* pattern,
                const char* replacement) {
  const size_t pattern_size = std::strlen(pattern);
  if (pattern_size == 0) return true;
  const size_t replacement_size = std::strlen(replacement);
  std::string work(text);
  if (std::strstr(replacement, pattern) != nullptr) {
    // Rescanning would never end: one left-to-right pass instead.
    for (size_t at = work.find(pattern); at != std::string::npos;
         at = work.find(pattern, at + replacement_size)) {
      work.replace(at, pattern_size, replacement);
    }
  } else {
    // Each pass replaces the leftmost occurrence of the current text. No
    // occurrence starts before the last one minus the pattern's length,
    // so the search resumes there. A growing text ends at the capacity and
    // a shrinking one by itself; one of constant length can only fail to
    // end by coming back to a text it had, which is watched for by
    // comparing with a text saved at every power of two of passes.
    const bool constant_length = replacement_size == pattern_size;
    std::string saved = constant_length ? work : std::string();
    size_t passes = 0;
    size_t next_save = 1;
    for (size_t at = work.find(pattern); at != std::string::npos;
         at = work.find(pattern,
                        at >= pattern_size ? at - pattern_size + 1 : 0)) {
      work.replace(at, pattern_size, replacement);
      if (work.size() >= capacity) return false;
      if (!constant_length) continue;
      if (work == saved) return false;  // the rewriting never ends
      if (++passes == next_save) {
        saved = work;
        next_save *= 2;
      }
    }
  }
  if (work.size() >= capacity) return false;
  std::memcpy(text, work.c_str(), work.size() + 1);
  return true;
}

int HexDecode(const char* hex, int length, uint8_t* destination) {
  return DecodeHex(hex, length, destination);
}

int HexToBytes(const char* hex, int length, uint8_t* destination) {
  return DecodeHex(hex, length, destination);
}

void HexEncode(const uint8_t* bytes, int count, char* destination) {
  EncodeHex(bytes, count, destination);
}

void BytesToHex(const uint8_t* bytes, int count, char* destination) {
  EncodeHex(bytes, count, destination);
}

}  // namespace protocol
