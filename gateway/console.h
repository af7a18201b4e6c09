// The gateway's console lines on standard output. A line is written under
// the stream's lock, piece by piece straight into the stream's buffer: no
// copy of a payload is made to print it, and lines never interleave.
#pragma once

#include <cstdint>
#include <string_view>

namespace gateway {

class ConsoleLine {
 public:
  enum class Flush { kNo, kYes };

  explicit ConsoleLine(Flush flush = Flush::kNo);
  // Ends the line with a newline, then flushes when asked to.
  ~ConsoleLine();
  ConsoleLine(const ConsoleLine&) = delete;
  ConsoleLine& operator=(const ConsoleLine&) = delete;

  ConsoleLine& operator<<(std::string_view text);
  // Spelled out so that a C text is never taken for a pointer to print.
  ConsoleLine& operator<<(const char* text) {
    return *this << std::string_view(text);
  }
  ConsoleLine& operator<<(int64_t number);
  // As an output stream writes a pointer: "0" for null, else "0x" and
  // lower-case hex digits.
  ConsoleLine& operator<<(const void* pointer);

 private:
  const Flush flush_;
};

// The handlers' event lines: one line, then a flush.
void PrintFlushedLine(std::string_view text);

// Gives standard output a 64 KiB buffer when it is not a terminal, so that
// the two lines of every request cost a write only now and then. For the
// process entry, before anything is printed; a terminal stays line by line.
void BufferConsoleOutput();

}  // namespace gateway
