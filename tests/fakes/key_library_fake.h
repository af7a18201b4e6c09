// A recording stand-in for the device access library. Every call is
// recorded with copies of its inputs; results and out values are scripted
// per operation.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace fake {

// An input argument: an integer, the bytes of a text or area, or a UTF-16
// text.
using Arg = std::variant<int64_t, std::string, std::u16string>;

struct Call {
  std::string op;
  std::vector<Arg> args;

  int64_t Int(size_t i) const { return std::get<int64_t>(args.at(i)); }
  const std::string& Bytes(size_t i) const {
    return std::get<std::string>(args.at(i));
  }
  const std::u16string& Wide(size_t i) const {
    return std::get<std::u16string>(args.at(i));
  }
};

// What an operation answers: its result, and the bytes it writes into each
// of its out arguments, in argument order (shorter than the area: only the
// start is written; absent: the area is left as the caller prepared it).
struct Program {
  uint32_t result = 0;
  std::vector<std::string> outs;
};

void Reset();
void Script(const std::string& op, Program program);
std::vector<Call> Calls();

// Little-endian bytes of a cell.
std::string U16(uint16_t value);
std::string U32(uint32_t value);

}  // namespace fake
