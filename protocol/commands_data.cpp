// Data area, random number and module commands.
#include "protocol/commands.h"
#include "protocol/commands_steps.h"
#include "protocol/key_library.h"

namespace protocol::commands {
namespace {

int32_t Low16(uint32_t cell) { return static_cast<int32_t>(cell & 0xFFFFu); }

}  // namespace

bool ReadData(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  const int32_t address = in.Int("Address");
  const int32_t length = in.Int("Length");
  if (!in.ok()) return false;
  // The key writes `length` bytes into the read buffer.
  if (length < 0 || length > static_cast<int32_t>(kKeyDataAreaSize)) {
    return RefuseOverrun(out);
  }
  std::array<char, kKeyDataAreaSize> data{};
  if (out.SetResult(key_read_data(index, address, length, data.data()))) {
    out.Set("Data", TextOf(data));
  }
  return true;
}

// "Length" goes unchanged: it concerns only what the key reads of "Data".
bool WriteData(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  const int32_t address = in.Int("Address");
  const int32_t length = in.Int("Length");
  const std::string_view data = in.Text("Data");
  if (!in.ok()) return false;
  out.SetResult(key_write_data(index, address, length, data.data()));
  return true;
}

bool Random(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  if (!in.ok()) return false;
  uint32_t cells[4] = {};
  out.SetResult(key_random(index, &cells[0], &cells[1], &cells[2], &cells[3]));
  // In every reply.
  out.Set("Random1", Low16(cells[0]));
  out.Set("Random2", Low16(cells[1]));
  out.Set("Random3", Low16(cells[2]));
  out.Set("Random4", Low16(cells[3]));
  return true;
}

bool SetModule(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  const int32_t module = in.Int("ModuleIndex");
  const int32_t value = in.Int("Value");
  const int32_t mode = in.Int("Mode");
  if (!in.ok()) return false;
  out.SetResult(key_set_module(index, module, value, mode));
  return true;
}

bool GetModule(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  const int32_t module = in.Int("ModuleIndex");
  if (!in.ok()) return false;
  int32_t value = 0;
  out.SetResult(key_get_module(index, module, &value));
  out.Set("Value", value);  // in every reply
  return true;
}

bool DecreaseModule(Members& in, Reply& out) {
  return Relay(in, out, "ModuleIndex", key_decrease_module);
}

bool CheckModule(Members& in, Reply& out) {
  const int32_t index = in.Int("Index");
  const int32_t module = in.Int("ModuleIndex");
  if (!in.ok()) return false;
  int32_t is_zero = 0;
  int32_t can_decrease = 0;
  out.SetResult(key_check_module(index, module, &is_zero, &can_decrease));
  out.Set("IsZero", is_zero);  // both in every reply
  out.Set("CanDecrase", can_decrease);
  return true;
}

}  // namespace protocol::commands
