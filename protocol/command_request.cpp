#include "protocol/command_request.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <json/reader.h>

namespace protocol {
namespace {

std::string_view UpToZero(std::string_view bytes) {
  const auto zero = bytes.find('\0');
  return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

// The reader refuses the whole text for one number past a double's range
// (1e400), where only the member holding it should fail. Each such number
// costs one more parse of the text, so only this many are replaced; a text
// with more is one that does not parse.
constexpr int kMaxNumbersPastDoubleRange = 8;

// When the reader stopped at a well-formed number past a double's range,
// overwrites it in `patched` (a copy of `current`, made at the first call)
// with one of the same sign that is a double and still past every integer
// reading, padded with spaces so that nothing else moves.
bool ReplaceNumberPastDoubleRange(const Json::Reader& reader,
                                  std::string_view current,
                                  std::string& patched) {
  const std::vector<Json::Reader::StructuredError> errors =
      reader.getStructuredErrors();
  if (errors.empty()) return false;
  const Json::Reader::StructuredError& error = errors.front();
  if (error.offset_start < 0 || error.offset_limit <= error.offset_start ||
      static_cast<size_t>(error.offset_limit) > current.size()) {
    return false;
  }
  const size_t at = static_cast<size_t>(error.offset_start);
  const std::string_view token =
      current.substr(at, static_cast<size_t>(error.offset_limit) - at);
  if (error.message != "'" + std::string(token) + "' is not a number.") {
    return false;
  }
  double value = 0;
  const auto [end, status] =
      std::from_chars(token.data(), token.data() + token.size(), value);
  if (end != token.data() + token.size() ||
      status != std::errc::result_out_of_range) {
    return false;  // malformed, or too small to be told from 0
  }
  const std::string_view inRange = token.front() == '-' ? "-1e99" : "1e99";
  if (token.size() < inRange.size()) return false;
  if (patched.empty()) patched.assign(current);
  patched.replace(at, token.size(), token.size(), ' ');
  patched.replace(at, inRange.size(), inRange);
  return true;
}

}  // namespace

JsonFieldSpan FindJsonField(std::string_view text) {
  constexpr auto npos = std::string_view::npos;
  if (text.empty()) return {};
  const auto first = text.find('|', 1);
  if (first == npos) return {};
  const auto second = text.find('|', first + 1);
  if (second == npos) return {};
  const auto third = text.find('|', second + 1);
  return {second + 1, third == npos ? text.size() : third, true};
}

bool ReadJsonObject(std::string_view text, Json::Value& root) {
  // Made only when a number past a double's range must be replaced.
  std::string patched;
  std::string_view current = text;
  for (int replaced = 0;; ++replaced) {
    Json::Reader reader;
    try {
      if (reader.parse(current.data(), current.data() + current.size(), root,
                       false)) {
        return root.isObject() || root.isNull();
      }
    } catch (const Json::Exception&) {
      root = Json::Value();
      return false;
    }
    if (replaced == kMaxNumbersPastDoubleRange ||
        !ReplaceNumberPastDoubleRange(reader, current, patched)) {
      return false;
    }
    current = patched;
  }
}

CommandRequest::CommandRequest(std::string_view payload)
    : text_(UpToZero(payload)) {}

CommandRequest::CommandRequest(const char* payload)
    : text_(payload ? payload : "") {}

void CommandRequest::SplitFrame() {
  const JsonFieldSpan span = FindJsonField(text_);
  jsonField_ = span.found ? text_.substr(span.begin, span.end - span.begin)
                          : std::string_view();
}

const Json::Value* CommandRequest::Root() const {
  if (!parsed_) {
    parsed_ = true;
    isObject_ = ReadJsonObject(jsonField_, root_);
  }
  return isObject_ ? &root_ : nullptr;
}

bool CommandRequest::Find(const char* name, const Json::Value*& member) const {
  const Json::Value* root = Root();
  if (root == nullptr) return false;
  member =
      root->isObject() ? root->find(name, name + std::strlen(name)) : nullptr;
  return true;
}

bool CommandRequest::ReadIntMember(const char* name, int32_t& value) const {
  const Json::Value* member = nullptr;
  if (!Find(name, member)) return false;
  constexpr auto kMin = std::numeric_limits<int32_t>::min();
  constexpr auto kMax = std::numeric_limits<int32_t>::max();
  if (member == nullptr) {
    value = 0;
    return true;
  }
  switch (member->type()) {
    case Json::nullValue:
      value = 0;
      return true;
    case Json::booleanValue:
      value = member->asBool() ? 1 : 0;
      return true;
    case Json::intValue: {
      const Json::LargestInt n = member->asLargestInt();
      if (n < kMin || n > kMax) return false;
      value = static_cast<int32_t>(n);
      return true;
    }
    case Json::uintValue: {
      const Json::LargestUInt n = member->asLargestUInt();
      if (n > static_cast<Json::LargestUInt>(kMax)) return false;
      value = static_cast<int32_t>(n);
      return true;
    }
    case Json::realValue: {
      const double d = member->asDouble();
      if (!(d >= double(kMin) && d <= double(kMax))) return false;
      value = static_cast<int32_t>(d);  // truncates toward zero
      return true;
    }
    default:
      return false;
  }
}

bool CommandRequest::ReadTextMember(const char* name,
                                    std::string_view& value) const {
  const Json::Value* member = nullptr;
  if (!Find(name, member)) return false;
  if (member == nullptr) {
    value = "";
    return true;
  }
  switch (member->type()) {
    case Json::nullValue:
      value = "";
      return true;
    case Json::booleanValue:
      value = member->asBool() ? std::string_view("true")
                               : std::string_view("false");
      return true;
    case Json::stringValue: {
      // The reader keeps every string zero-terminated, so the view up to
      // the first zero byte is a C text too.
      const char* begin = nullptr;
      const char* end = nullptr;
      member->getString(&begin, &end);
      value = UpToZero(std::string_view(begin, end - begin));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace protocol

#pragma GCC diagnostic pop
