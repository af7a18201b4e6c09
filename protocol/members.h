// Reads a command's request members in order. The first reading that
// fails is remembered; later readings give 0 or "" without looking, and
// the command must not call the key once ok() is false.
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/command_request.h"

namespace protocol {

class Members {
 public:
  explicit Members(const CommandRequest& request) : request_(request) {}

  int32_t Int(const char* name) {
    int32_t value = 0;
    if (ok_ && !request_.ReadIntMember(name, value)) Fail();
    return ok_ ? value : 0;
  }

  // Zero-terminated: the view's data() is a C text.
  std::string_view Text(const char* name) {
    std::string_view value;
    if (ok_ && !request_.ReadTextMember(name, value)) Fail();
    return ok_ ? value : std::string_view("");
  }

  bool ok() const { return ok_; }

 private:
  void Fail() { ok_ = false; }

  const CommandRequest& request_;
  bool ok_ = true;
};

}  // namespace protocol
