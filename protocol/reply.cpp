#include "protocol/reply.h"

#include <algorithm>
#include <charconv>

namespace protocol {

Reply::Member& Reply::Slot(std::string_view name) {
  for (Member& m : members_) {
    if (m.name == name) return m;
  }
  members_.push_back(Member{name, false, 0, {}});
  return members_.back();
}

void Reply::Set(std::string_view name, int32_t value) {
  Member& m = Slot(name);
  m.isText = false;
  m.number = value;
  m.text.clear();
}

void Reply::Set(std::string_view name, std::string value) {
  Member& m = Slot(name);
  m.isText = true;
  m.number = 0;
  m.text = std::move(value);
}

bool Reply::SetResult(uint32_t library_result) {
  const auto code = static_cast<int32_t>(library_result & 0x7FFFFFFFu);
  Set("ErrorCode", code);
  return code == 0;
}

namespace {

bool NeedsEscape(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  size_t plain_from = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (!NeedsEscape(c)) continue;
    // Runs of bytes that need no escape go in at once.
    out.append(value.data() + plain_from, i - plain_from);
    plain_from = i + 1;
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
  }
  out.append(value.data() + plain_from, value.size() - plain_from);
  out += '"';
}

std::string Reply::ToStyledString() const {
  std::vector<const Member*> sorted;
  sorted.reserve(members_.size());
  size_t size = 4;
  for (const Member& m : members_) {
    sorted.push_back(&m);
    size += m.name.size() + m.text.size() + 20;
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const Member* a, const Member* b) { return a->name < b->name; });

  std::string out;
  out.reserve(size);
  if (sorted.empty()) {
    out = "{}\n";
    return out;
  }
  out += "{\n";
  for (size_t i = 0; i < sorted.size(); ++i) {
    const Member& m = *sorted[i];
    out += "   ";
    AppendJsonString(out, m.name);
    out += " : ";
    if (m.isText) {
      AppendJsonString(out, m.text);
    } else {
      char digits[12];
      const auto end = std::to_chars(digits, digits + sizeof digits, m.number);
      out.append(digits, end.ptr);
    }
    if (i + 1 < sorted.size()) out += ',';
    out += '\n';
  }
  out += "}\n";
  return out;
}

}  // namespace protocol
