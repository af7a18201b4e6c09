#include "gateway/console_redaction.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <json/value.h>
#include <json/writer.h>

#include "protocol/command_request.h"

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

Frame SplitPayload(std::string_view payload) {
  const protocol::JsonFieldSpan span = protocol::FindJsonField(payload);
  if (!span.found) return Frame{payload, {}, {}, false};
  return Frame{payload.substr(0, span.begin),
               payload.substr(span.begin, span.end - span.begin),
               payload.substr(span.end), true};
}

// Whether the JSON reader would read text as an object, told without it for
// the flat objects that pages send: members of plain strings, integers,
// true, false and null, without comments or escapes, and any text after
// the closing brace (which the reader ignores). Nothing when it cannot
// tell.
std::optional<bool> ReadsAsFlatObject(std::string_view text) {
  size_t at = 0;
  const auto skipSpaces = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' ||
                                text[at] == '\n' || text[at] == '\r')) {
      ++at;
    }
  };
  const auto next = [&] { return at < text.size() ? text[at] : '\0'; };
  const auto skipString = [&] {  // at the opening quote
    for (++at; at < text.size(); ++at) {
      const auto c = static_cast<unsigned char>(text[at]);
      if (c == '"') {
        ++at;
        return true;
      }
      if (c == '\\' || c < 0x20) return false;
    }
    return false;
  };
  const auto skipWord = [&](std::string_view word) {
    if (text.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
  };
  const auto skipValue = [&] {
    const char c = next();
    if (c == '"') return skipString();
    if (c == 't') return skipWord("true");
    if (c == 'f') return skipWord("false");
    if (c == 'n') return skipWord("null");
    if (c == '-') ++at;
    const size_t digits = at;
    while (next() >= '0' && next() <= '9') ++at;
    return at > digits;
  };

  skipSpaces();
  // Only an object or null reads as an object; a comment may come first.
  if (next() == 'n' || next() == '/') return std::nullopt;
  if (next() != '{') return false;
  ++at;
  skipSpaces();
  if (next() == '}') return true;
  while (true) {
    if (next() != '"' || !skipString()) return std::nullopt;
    skipSpaces();
    if (next() != ':') return std::nullopt;
    ++at;
    skipSpaces();
    if (!skipValue()) return std::nullopt;
    skipSpaces();
    if (next() == '}') return true;
    if (next() != ',') return std::nullopt;
    ++at;
    skipSpaces();
  }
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

  if (!MayNameSecret(payload)) {
    if (!frame.hasField) return payload;
    const std::optional<bool> flat = ReadsAsFlatObject(frame.field);
    if (flat ? *flat : protocol::ReadJsonObject(frame.field, root))
      return payload;
    storage.assign(frame.head).append(frame.tail);
    return storage;
  }

  const bool fieldIsObject =
      frame.hasField && protocol::ReadJsonObject(frame.field, root);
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
  if (protocol::ReadJsonObject(reply, root)) {
    RemoveSecretMembers(root);
    AppendOneLine(root, storage);
  }
  return storage;
}

}  // namespace gateway
