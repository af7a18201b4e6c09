// One request text and the readings of its JSON members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <json/value.h>

namespace protocol {

// Where the JSON field of a request text lies: the third "|"-separated
// piece after the first byte, which is never a separator. Not found when
// fewer than two separators follow the first byte.
struct JsonFieldSpan {
  size_t begin = 0;
  size_t end = 0;
  bool found = false;
};
JsonFieldSpan FindJsonField(std::string_view text);

// Reads text as a request's JSON field is read: jsoncpp's Json::Reader with
// its default features (comments allowed, any root, text after the first
// value ignored). True when the value is an object or null, which counts as
// an empty object. Nesting past the reader's stack limit, which makes it
// throw, is a text that does not parse. A number past a double's range
// (1e400), which the reader refuses, reads as one that no integer reading
// takes, so that only its member fails (up to eight such numbers a text).
bool ReadJsonObject(std::string_view text, Json::Value& root);

// Holds a view of the payload: the payload must outlive the request.
class CommandRequest {
 public:
  // The text is the payload up to its first zero byte.
  explicit CommandRequest(std::string_view payload);
  explicit CommandRequest(const char* payload);

  std::string_view text() const { return text_; }
  std::string_view jsonField() const { return jsonField_; }

  // Cuts the JSON field out of the text: the third "|"-separated piece
  // after the first byte.
  void SplitFrame();

  // Absent or null reads as 0; true and false as 1 and 0; a number in the
  // signed 32-bit range (truncated toward zero); everything else fails.
  bool ReadIntMember(const char* name, int32_t& value) const;
  // Absent or null reads as ""; a string up to its first zero byte; true
  // and false as "true" and "false"; everything else fails. The view stays
  // valid while the request lives and is zero-terminated:
  // value.data()[value.size()] == '\0'.
  bool ReadTextMember(const char* name, std::string_view& value) const;

 private:
  // The parsed JSON object, or null when the field is not one. Parsed once.
  const Json::Value* Root() const;
  // False: the field is no object; otherwise member is the value or null.
  bool Find(const char* name, const Json::Value*& member) const;

  std::string_view text_;
  std::string_view jsonField_;
  mutable Json::Value root_;
  mutable bool parsed_ = false;
  mutable bool isObject_ = false;
};

}  // namespace protocol
