// A reply or event object: flat string and integer members, written in the
// styled form (members in byte order of their names, three-space indent).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

class Reply {
 public:
  Reply() { members_.reserve(8); }

  // Member names are literals of the program and outlive the reply.
  // Setting a name again replaces its value.
  void Set(std::string_view name, int32_t value);
  void Set(std::string_view name, std::string value);
  void Set(std::string_view name, const char* value) = delete;

  // Sets "ErrorCode" from a library result with bit 31 cleared; true when
  // that is 0.
  bool SetResult(uint32_t library_result);

  std::string ToStyledString() const;

 private:
  struct Member {
    std::string_view name;
    bool isText;
    int32_t number;
    std::string text;
  };
  Member& Slot(std::string_view name);
  std::vector<Member> members_;
};

// Appends value as a JSON string with the reply form's escapes; bytes from
// 0x80 up pass unchanged.
void AppendJsonString(std::string& out, std::string_view value);

}  // namespace protocol
