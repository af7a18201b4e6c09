// The data area, random numbers and module cells.
#include <algorithm>
#include <cstring>

#include "protocol/key_library.h"
#include "softkey/op_support.h"
#include "softkey/operations.h"

using namespace softkey;

namespace {

// Address and length inside the data area and the caller's 4096 bytes.
uint32_t CheckDataRange(int32_t address, int32_t length) {
  if (const uint32_t r = CheckLength(length, kKeyDataAreaSize)) return r;
  if (address < 0 || static_cast<int64_t>(address) + length >
                         static_cast<int64_t>(kDataAreaSize)) {
    return kErrOutsideDataArea;
  }
  return kOk;
}

uint32_t CheckModule(int32_t module) {
  return module >= 0 && static_cast<size_t>(module) < kModuleCount
             ? kOk
             : kErrBadModuleIndex;
}

ModuleCell& Cell(KeyState& state, int32_t module) {
  return state.modules[static_cast<size_t>(module)];
}

}  // namespace

namespace softkey::ops {

uint32_t key_read_data(int32_t index, int32_t address, int32_t length,
                       char* out) {
  if (out == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_read_data),
                 [&](KeyState& state, Session&) -> uint32_t {
                   if (const uint32_t r = CheckDataRange(address, length)) {
                     return r;
                   }
                   if (length > 0) {
                     std::memcpy(out, state.data.data() + address,
                                 static_cast<size_t>(length));
                   }
                   return kOk;
                 });
}

uint32_t key_write_data(int32_t index, int32_t address, int32_t length,
                        const char* data) {
  if (data == nullptr) return kErrNullArgument;
  return WithKey(
      index, SOFTKEY_ACCESS(key_write_data),
      [&](KeyState& state, Session&) -> uint32_t {
        if (const uint32_t r = CheckDataRange(address, length)) {
          return r;
        }
        std::vector<uint8_t> bytes;
        if (const uint32_t r =
                TextBytes(data, static_cast<size_t>(length), bytes)) {
          return r;
        }
        std::copy(bytes.begin(), bytes.end(), state.data.begin() + address);
        return kOk;
      });
}

uint32_t key_random(int32_t index, uint32_t* r1, uint32_t* r2, uint32_t* r3,
                    uint32_t* r4) {
  if (!r1 || !r2 || !r3 || !r4) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_random),
                 [&](KeyState&, Session&) -> uint32_t {
                   uint32_t cells[4];
                   if (!crypto::RandomBytes(reinterpret_cast<uint8_t*>(cells),
                                            sizeof cells)) {
                     return kErrCryptoFailure;
                   }
                   *r1 = cells[0];
                   *r2 = cells[1];
                   *r3 = cells[2];
                   *r4 = cells[3];
                   return kOk;
                 });
}

uint32_t key_set_module(int32_t index, int32_t module, int32_t value,
                        int32_t mode) {
  return WithKey(index, SOFTKEY_ACCESS(key_set_module),
                 [&](KeyState& state, Session&) -> uint32_t {
                   if (const uint32_t r = CheckModule(module)) return r;
                   if (value < 0) return kErrBadModuleValue;
                   if (mode != kModuleFixed && mode != kModuleDecreasable) {
                     return kErrBadModuleMode;
                   }
                   Cell(state, module) = ModuleCell{value, mode};
                   return kOk;
                 });
}

uint32_t key_get_module(int32_t index, int32_t module, int32_t* value) {
  if (value == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_get_module),
                 [&](KeyState& state, Session&) -> uint32_t {
                   if (const uint32_t r = CheckModule(module)) return r;
                   *value = Cell(state, module).value;
                   return kOk;
                 });
}

uint32_t key_decrease_module(int32_t index, int32_t module) {
  return WithKey(index, SOFTKEY_ACCESS(key_decrease_module),
                 [&](KeyState& state, Session&) -> uint32_t {
                   if (const uint32_t r = CheckModule(module)) return r;
                   ModuleCell& cell = Cell(state, module);
                   if (cell.mode != kModuleDecreasable) {
                     return kErrModuleNotDecreasable;
                   }
                   if (cell.value == 0) return kErrModuleZero;
                   --cell.value;
                   return kOk;
                 });
}

uint32_t key_check_module(int32_t index, int32_t module, int32_t* is_zero,
                          int32_t* can_decrease) {
  if (is_zero == nullptr || can_decrease == nullptr) return kErrNullArgument;
  return WithKey(index, SOFTKEY_ACCESS(key_check_module),
                 [&](KeyState& state, Session&) -> uint32_t {
                   if (const uint32_t r = CheckModule(module)) return r;
                   const ModuleCell& cell = Cell(state, module);
                   *is_zero = cell.value == 0 ? 1 : 0;
                   *can_decrease =
                       cell.mode == kModuleDecreasable && cell.value > 0 ? 1
                                                                         : 0;
                   return kOk;
                 });
}

}  // namespace softkey::ops
