#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/last_error.h"

namespace platform {
namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char* kUtf16 = "UTF-16LE";
#else
constexpr const char* kUtf16 = "UTF-16BE";
#endif

// The iconv name of a Windows code page, or null when we know none.
const char* CharsetOf(UINT code_page) {
  switch (code_page) {
    case CP_ACP:  // the system ANSI code page is UTF-8 here
    case CP_UTF8:
      return "UTF-8";
    case 936:
      return "GBK";
    case 54936:
      return "GB18030";
    case 950:
      return "BIG5";
    case 932:
      return "CP932";
    case 949:
      return "CP949";
    case 437:
      return "CP437";
    case 850:
      return "CP850";
    case 866:
      return "CP866";
    case 874:
      return "CP874";
    case 1250:
      return "CP1250";
    case 1251:
      return "CP1251";
    case 1252:
      return "CP1252";
    case 1253:
      return "CP1253";
    case 1254:
      return "CP1254";
    case 1255:
      return "CP1255";
    case 1256:
      return "CP1256";
    case 1257:
      return "CP1257";
    case 1258:
      return "CP1258";
    case 20127:
      return "ASCII";
    case 20866:
      return "KOI8-R";
    case 28591:
      return "ISO-8859-1";
    case 28592:
      return "ISO-8859-2";
    case 28595:
      return "ISO-8859-5";
    case 28605:
      return "ISO-8859-15";
    default:
      return nullptr;
  }
}

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in`; an input unit that cannot be converted is
  // skipped (`unit` bytes) and `replacement` written in its place.
  std::string Run(const char* in, size_t in_size, size_t unit,
                  std::string_view replacement, bool& replaced) {
    std::string out;
    char buffer[256];
    char* src = const_cast<char*>(in);
    size_t left = in_size;
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      const size_t rc = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, dst - buffer);
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a sequence cut short at the end).
      const size_t skip = left < unit ? left : unit;
      src += skip;
      left -= skip;
      out.append(replacement);
      replaced = true;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    size_t room = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(buffer, dst - buffer);
    return out;
  }

 private:
  iconv_t cd_;
};

size_t WideLength(LPCWSTR text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source,
                        int source_units, LPSTR destination,
                        int destination_bytes, LPCSTR default_char,
                        BOOL* used_default_char) {
  const char* charset = CharsetOf(code_page);
  if (source == nullptr || source_units == 0 || destination_bytes < 0 ||
      (destination_bytes > 0 && destination == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (charset == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const bool utf8 = std::strcmp(charset, "UTF-8") == 0;
  if (utf8 && (default_char != nullptr || used_default_char != nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t units =
      source_units < 0 ? WideLength(source) + 1 : size_t(source_units);
  Converter converter(charset, kUtf16);
  if (!converter.valid()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool replaced = false;
  const std::string_view replacement =
      utf8 ? std::string_view("\xEF\xBF\xBD")
           : std::string_view(default_char ? default_char : "?");
  const std::string out = converter.Run(
      reinterpret_cast<const char*>(source), units * sizeof(char16_t),
      sizeof(char16_t), replacement, replaced);
  if (used_default_char != nullptr) *used_default_char = replaced ? 1 : 0;
  if (destination_bytes == 0) return static_cast<int>(out.size());
  if (out.size() > size_t(destination_bytes)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(destination, out.data(), out.size());
  return static_cast<int>(out.size());
}

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source,
                        int source_bytes, LPWSTR destination,
                        int destination_units) {
  const char* charset = CharsetOf(code_page);
  if (source == nullptr || source_bytes == 0 || destination_units < 0 ||
      (destination_units > 0 && destination == nullptr) || charset == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const size_t bytes =
      source_bytes < 0 ? std::strlen(source) + 1 : size_t(source_bytes);
  Converter converter(kUtf16, charset);
  if (!converter.valid()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool replaced = false;
  constexpr char16_t kReplacement = 0xFFFD;
  const std::string out = converter.Run(
      source, bytes, 1,
      std::string_view(reinterpret_cast<const char*>(&kReplacement),
                       sizeof kReplacement),
      replaced);
  const size_t units = out.size() / sizeof(char16_t);
  if (destination_units == 0) return static_cast<int>(units);
  if (units > size_t(destination_units)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(destination, out.data(), units * sizeof(char16_t));
  return static_cast<int>(units);
}

}  // namespace platform
