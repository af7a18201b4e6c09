// Any payload gives one well-formed reply, with the recording fake behind
// the dispatcher.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/reply_check.h"
#include "protocol/dispatcher.h"
#include "tests/fakes/key_library_fake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::Reset();
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  protocol::CommandRequest request(payload);
  CheckReply(protocol::DispatchRequest(request));
  return 0;
}
