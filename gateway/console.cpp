#include "gateway/console.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>

namespace gateway {

ConsoleLine::ConsoleLine(Flush flush) : flush_(flush) { flockfile(stdout); }

ConsoleLine::~ConsoleLine() {
  putc_unlocked('\n', stdout);
  if (flush_ == Flush::kYes) fflush_unlocked(stdout);
  funlockfile(stdout);
}

ConsoleLine& ConsoleLine::operator<<(std::string_view text) {
  fwrite_unlocked(text.data(), 1, text.size(), stdout);
  return *this;
}

ConsoleLine& ConsoleLine::operator<<(int64_t number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return *this << std::string_view(digits, end - digits);
}

ConsoleLine& ConsoleLine::operator<<(const void* pointer) {
  if (pointer == nullptr) return *this << std::string_view("0");
  char digits[2 + 2 * sizeof(uintptr_t)] = {'0', 'x'};
  const auto end = std::to_chars(digits + 2, digits + sizeof digits,
                                 reinterpret_cast<uintptr_t>(pointer), 16)
                       .ptr;
  return *this << std::string_view(digits, end - digits);
}

void PrintFlushedLine(std::string_view text) {
  ConsoleLine(ConsoleLine::Flush::kYes) << text;
}

void BufferConsoleOutput() {
  if (isatty(fileno(stdout))) return;
  // The stream keeps using the buffer until the process ends.
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

}  // namespace gateway
