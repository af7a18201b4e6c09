#include "gateway/console_redaction.h"

#include <algorithm>
#include <array>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <json/reader.h>
#pragma GCC diagnostic pop
#include <json/value.h>
#include <json/writer.h>

namespace gateway {
namespace {

constexpr std::array<std::string_view, 4> kSecretNames = {"UserPw", "AdminPw",
                                                          "Key", "PrivateKey"};

bool IsSecretName(std::string_view name) {
  return std::find(kSecretNames.begin(), kSecretNames.end(), name) !=
         kSecretNames.end();
}

// JSON can spell a secret name only literally or through an escape; "Key"
// covers "PrivateKey" as well. False means no secret member can be there.
bool MayNameSecret(std::string_view text) {
  constexpr auto npos = std::string_view::npos;
  return text.find('\\') != npos || text.find("UserPw") != npos ||
         text.find("AdminPw") != npos || text.find("Key") != npos;
}

struct Frame {
  std::string_view head;   // up to the third piece, its "|" included
  std::string_view field;  // the third piece
  std::string_view tail;   // from the "|" after the field on
  bool hasField = false;
};

// The protocol's split: the first byte is never a separator.
Frame SplitPayload(std::string_view payload) {
  constexpr auto npos = std::string_view::npos;
  Frame frame{payload, {}, {}, false};
  if (payload.empty()) return frame;
  const size_t first = payload.find('|', 1);
  if (first == npos) return frame;
  const size_t second = payload.find('|', first + 1);
  if (second == npos) return frame;
  const size_t after = std::min(payload.find('|', second + 1), payload.size());
  frame.head = payload.substr(0, second + 1);
  frame.field = payload.substr(second + 1, after - second - 1);
  frame.tail = payload.substr(after);
  frame.hasField = true;
  return frame;
}

// Read as the protocol reads a request: comments allowed, any root, text
// after the first value ignored; null counts as an empty object.
bool ReadObject(std::string_view text, Json::Value& root) {
  Json::Reader reader;
  return reader.parse(text.data(), text.data() + text.size(), root, false) &&
         (root.isObject() || root.isNull());
}

void RemoveSecretMembers(Json::Value& root) {
  if (!root.isObject()) return;
  for (const std::string_view name : kSecretNames) {
    root.removeMember(name.data(), name.data() + name.size(), nullptr);
  }
}

void AppendOneLine(const Json::Value& root, std::string& out) {
  static const Json::StreamWriterBuilder kOneLine = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return builder;
  }();
  out += Json::writeString(kOneLine, root);
}

// The member lines of the styled form: "{", then per member three spaces,
// the quoted name, " : " and the value, a comma after all but the last,
// then "}"; each line ends with a line feed. Commas are not kept.
bool SplitStyledMembers(std::string_view text,
                        std::vector<std::string_view>& members) {
  if (text.size() < 4 || text.substr(0, 2) != "{\n" ||
      text.substr(text.size() - 2) != "}\n") {
    return false;
  }
  std::string_view body = text.substr(2, text.size() - 4);
  while (!body.empty()) {
    const size_t end = body.find('\n');
    if (end == std::string_view::npos) return false;
    std::string_view line = body.substr(0, end);
    body.remove_prefix(end + 1);
    if (line.size() < 5 || line.substr(0, 4) != "   \"") return false;
    const bool last = body.empty();
    if ((line.back() == ',') == last) return false;
    if (!last) line.remove_suffix(1);
    members.push_back(line);
  }
  return !members.empty();
}

std::string_view MemberName(std::string_view line) {
  line.remove_prefix(4);
  return line.substr(0, line.find('"'));
}

}  // namespace

std::string_view RedactRequest(std::string_view payload, std::string& storage) {
  const Frame frame = SplitPayload(payload);
  Json::Value root;
  const bool fieldIsObject = frame.hasField && ReadObject(frame.field, root);

  if (!MayNameSecret(payload)) {
    if (fieldIsObject || !frame.hasField) return payload;
    storage.assign(frame.head).append(frame.tail);
    return storage;
  }

  storage.clear();
  // A secret member may begin before the field: then any piece may hold
  // part of its value.
  if (MayNameSecret(frame.head)) return storage;
  storage.assign(frame.head);
  if (fieldIsObject) {
    if (MayNameSecret(frame.field)) {
      RemoveSecretMembers(root);
      AppendOneLine(root, storage);
    } else {
      storage.append(frame.field);
    }
  }
  return storage;
}

std::string_view RedactReply(std::string_view reply, std::string& storage) {
  if (!MayNameSecret(reply)) return reply;

  std::vector<std::string_view> members;
  if (SplitStyledMembers(reply, members)) {
    const auto isSecret = [](std::string_view line) {
      return IsSecretName(MemberName(line));
    };
    if (std::none_of(members.begin(), members.end(), isSecret)) return reply;
    storage.assign("{\n");
    bool any = false;
    for (const std::string_view line : members) {
      if (isSecret(line)) continue;
      if (any) storage += ",\n";
      storage += line;
      any = true;
    }
    if (any) {
      storage += "\n}\n";
    } else {
      storage = "{}\n";
    }
    return storage;
  }

  storage.clear();
  Json::Value root;
  if (ReadObject(reply, root)) {
    RemoveSecretMembers(root);
    AppendOneLine(root, storage);
  }
  return storage;
}

}  // namespace gateway
