#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "protocol/command_request.h"

namespace {

using protocol::CommandRequest;

// The JSON field after splitting `text`.
std::string FieldOf(const std::string& text) {
  CommandRequest request(text);
  request.SplitFrame();
  return std::string(request.jsonField());
}

TEST(SplitFrame, TakesTheThirdPieceAfterTheFirstByte) {
  struct Case {
    std::string text;
    std::string field;
  } cases[] = {
      {"x|y|{}", "{}"},
      {"xa|b|{\"A\":1}", "{\"A\":1}"},
      {"x||{}", "{}"},                     // empty second text
      {"|||{}", "{}"},                     // first byte skipped even when "|"
      {"||{}", ""},                        // then only one separator follows it
      {"x|y|{}|more", "{}"},               // a fourth piece is not used
      {"x|y|{\"a\":\"|\"}", "{\"a\":\""},  // "|" inside the JSON ends it
      {"x|y|", ""},
      {"{}", ""},
      {"x|{}", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FieldOf(c.text), c.field) << c.text;
  }
}

TEST(CommandRequest, TextEndsAtTheFirstZeroByte) {
  const std::string payload("x|y|{}\0|z", 9);
  CommandRequest request(payload);
  EXPECT_EQ(request.text(), "x|y|{}");
  CommandRequest from_c(payload.c_str());
  EXPECT_EQ(from_c.text(), "x|y|{}");
}

// The readings of member "M" of the JSON object `json`.
std::optional<int32_t> IntOf(const std::string& json) {
  const std::string text = "x|y|" + json;
  CommandRequest request(text);
  request.SplitFrame();
  int32_t value = -12345;
  if (!request.ReadIntMember("M", value)) return std::nullopt;
  return value;
}

std::optional<std::string> TextOf(const std::string& json) {
  const std::string text = "x|y|" + json;
  CommandRequest request(text);
  request.SplitFrame();
  std::string_view value;
  if (!request.ReadTextMember("M", value)) return std::nullopt;
  EXPECT_EQ(value.data()[value.size()], '\0') << "not zero-terminated";
  return std::string(value);
}

TEST(MemberReading, FollowsTheReadingTable) {
  const auto fail = std::nullopt;
  struct Case {
    std::string json;
    std::optional<std::string> text;
    std::optional<int32_t> number;
  } cases[] = {
      {"{}", "", 0},
      {"{\"M\":null}", "", 0},
      {"{\"M\":\"abc\"}", "abc", fail},
      {"{\"M\":\"12\"}", "12", fail},
      {"{\"M\":\"\"}", "", fail},
      {"{\"M\":\"a\\u0000b\"}", "a", fail},
      {"{\"M\":\"\\u00e9\\ud83d\\ude00\"}", "\xC3\xA9\xF0\x9F\x98\x80", fail},
      {"{\"M\":true}", "true", 1},
      {"{\"M\":false}", "false", 0},
      {"{\"M\":0}", fail, 0},
      {"{\"M\":-2147483648}", fail, INT32_MIN},
      {"{\"M\":2147483647}", fail, INT32_MAX},
      {"{\"M\":2147483648}", fail, fail},
      {"{\"M\":-2147483649}", fail, fail},
      {"{\"M\":99999999999999999999999}", fail, fail},
      {"{\"M\":12.9}", fail, 12},
      {"{\"M\":-3.5}", fail, -3},
      {"{\"M\":1e3}", fail, 1000},
      {"{\"M\":2147483647.5}", fail, fail},
      {"{\"M\":1e400}", fail, fail},
      {"{\"M\":-1e400}", fail, fail},
      {"{\"M\":7,\"N\":1e400,\"O\":-2e308}", fail, 7},  // the others stand
      {"{\"M\":1e-400}", fail, 0},
      {"{\"M\":[1]}", fail, fail},
      {"{\"M\":{}}", fail, fail},
      {"{\"m\":5}", "", 0},  // names are matched with their case
      {"{\"M\":1,\"M\":\"two\"}", "two", fail},  // the last one counts
      {"/* c */ {\"M\" : 7 // c\n}", fail, 7},   // comments are ignored
      {"{\"M\":7} trailing text", fail, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextOf(c.json), c.text) << c.json;
    EXPECT_EQ(IntOf(c.json), c.number) << c.json;
  }
}

TEST(MemberReading, FailsWhenTheFieldIsNoObject) {
  for (const char* json : {"", "{", "[1]", "5", "\"s\"", "true", "{\"M\":}",
                           "{\"M\":1e}", "{\"M\":1e400"}) {
    EXPECT_EQ(TextOf(json), std::nullopt) << json;
    EXPECT_EQ(IntOf(json), std::nullopt) << json;
  }
  // A null root counts as an empty object.
  EXPECT_EQ(TextOf("null"), "");
  EXPECT_EQ(IntOf("null"), 0);
}

}  // namespace
