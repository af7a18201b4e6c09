// Any payload gives one reply: a styled JSON object carrying "ErrorCode",
// "FunctionType" and "Random".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <json/reader.h>

#include "protocol/dispatcher.h"
#include "tests/fakes/key_library_fake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fake::Reset();
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  protocol::CommandRequest request(payload);
  const std::string reply = protocol::DispatchRequest(request);

  Json::Value root;
  Json::Reader reader;
  if (reply.size() < 4 || reply.compare(reply.size() - 2, 2, "}\n") != 0 ||
      !reader.parse(reply, root) || !root.isObject() ||
      !root["ErrorCode"].isInt() || !root["Random"].isInt() ||
      !root["FunctionType"].isString()) {
    std::abort();
  }
  return 0;
}
