#include "protocol/command_request.h"

#include <cstring>
#include <limits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <json/reader.h>

namespace protocol {
namespace {

std::string_view UpToZero(std::string_view bytes) {
  const auto zero = bytes.find('\0');
  return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

}  // namespace

CommandRequest::CommandRequest(std::string_view payload)
    : text_(UpToZero(payload)) {}

CommandRequest::CommandRequest(const char* payload)
    : text_(payload ? payload : "") {}

void CommandRequest::SplitFrame() {
  jsonField_ = {};
  if (text_.empty()) return;
  // The first byte is never a separator, "|" included.
  const auto first = text_.find('|', 1);
  if (first == std::string_view::npos) return;
  const auto second = text_.find('|', first + 1);
  if (second == std::string_view::npos) return;
  const auto third = text_.find('|', second + 1);
  jsonField_ = text_.substr(second + 1, third == std::string_view::npos
                                            ? std::string_view::npos
                                            : third - second - 1);
}

const Json::Value* CommandRequest::Root() const {
  if (!parsed_) {
    parsed_ = true;
    // Default features: comments allowed, any root, trailing text ignored.
    Json::Reader reader;
    const char* begin = jsonField_.data();
    try {
      if (reader.parse(begin, begin + jsonField_.size(), root_, false)) {
        // A null root counts as an empty object.
        isObject_ = root_.isObject() || root_.isNull();
      }
    } catch (const Json::Exception&) {
      // The reader throws on nesting deeper than its stack limit: such a
      // field does not parse, like any other broken one.
      isObject_ = false;
    }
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
