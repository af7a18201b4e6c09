#include "platform/module_path.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace platform {
namespace {

// The target of /proc/self/exe, however long; empty when it cannot be read.
std::string ExecutablePath() {
  std::vector<char> target(256);
  for (;;) {
    const ssize_t length =
        readlink("/proc/self/exe", target.data(), target.size());
    if (length < 0) return std::string();
    if (static_cast<size_t>(length) < target.size()) {
      return std::string(target.data(), static_cast<size_t>(length));
    }
    target.resize(target.size() * 2);  // may have been cut short
  }
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (module != nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (buffer == nullptr && size != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string path = ExecutablePath();
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const int units = MultiByteToWideChar(
      CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (units <= 0) return 0;  // the conversion set the last error
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                      &wide[0], units);
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const bool fits = wide.size() < size;
  const size_t copied = fits ? wide.size() : size - 1;
  std::copy_n(wide.data(), copied, buffer);
  buffer[copied] = u'\0';
  SetLastError(fits ? ERROR_SUCCESS : ERROR_INSUFFICIENT_BUFFER);
  return fits ? static_cast<DWORD>(copied) : size;
}

}  // namespace platform
