#include "gateway/console_redaction.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <json/reader.h>
#pragma GCC diagnostic pop

namespace {

using namespace std::string_literals;

// Past the JSON reader's stack limit, where it throws.
const std::string kDeep(2000, '[');

TEST(RedactRequestTest, ShowsNoSecretMemberAndNothingThatCouldHoldOne) {
  const struct {
    const char* name;
    std::string payload;
    std::string shown;
  } cases[] = {
      {"nothing secret: as received",
       "0|0|{ \"FunctionType\" : \"GetVersion\" }",
       "0|0|{ \"FunctionType\" : \"GetVersion\" }"},
      {"password member",
       "0|0|{\"FunctionType\":\"DorelUserLogin\",\"UserPw\":\"123\"}",
       "0|0|{\"FunctionType\":\"DorelUserLogin\"}"},
      {"all four",
       "a|b|{\"Random\":2,\"AdminPw\":\"1\",\"Key\":\"2\",\"PrivateKey\":\"3\","
       "\"UserPw\":\"4\"}",
       "a|b|{\"Random\":2}"},
      {"name written with an escape", "0|0|{\"\\u0055serPw\":\"123\",\"A\":1}",
       "0|0|{\"A\":1}"},
      {"secret name only in a comment", "0|0|{\"A\":1 /* Key */}",
       "0|0|{\"A\":1}"},
      {"other bytes kept", "0|0|{\"Data\":\"\xC3\xA9\",\"Key\":\"k\"}",
       "0|0|{\"Data\":\"\xC3\xA9\"}"},
      {"member names are exact", "0|0|{\"userpw\":\"1\"}",
       "0|0|{\"userpw\":\"1\"}"},
      {"null counts as an object", "0|0|null", "0|0|null"},
      {"field not an object", "0|0|[1,2]|tail", "0|0||tail"},
      {"field does not parse", "0|0|{bad", "0|0|"},
      {"no field", "{\"FunctionType\":\"GetVersion\"}",
       "{\"FunctionType\":\"GetVersion\"}"},
      {"no field, secret", "{\"UserPw\":\"1\"}", ""},
      {"password with a separator",
       "0|0|{\"FunctionType\":\"DorelUserLogin\",\"UserPw\":\"ab|cd\"}",
       "0|0|"},
      {"secret before the field", "{\"UserPw\":\"a|b|{}\"}", ""},
      {"secret after the field", "0|0|{\"A\":1}|{\"UserPw\":\"x\"}",
       "0|0|{\"A\":1}"},
      {"secret after a zero byte", "0|0|{\"A\":1}\0{\"UserPw\":\"x\"}"s,
       "0|0|{\"A\":1}"},
      {"nesting too deep", "0|0|{\"A\":" + kDeep + "|tail", "0|0||tail"},
      {"nesting too deep, secret", "0|0|{\"Key\":" + kDeep, "0|0|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string storage;
    EXPECT_EQ(gateway::RedactRequest(c.payload, storage), c.shown);
  }
}

// A field without secret names is shown exactly when the protocol's reader
// takes it for an object (or null); most are told apart without the
// reader, and this must never disagree with it.
TEST(RedactRequestTest, CleanFieldIsShownExactlyWhenItReadsAsAnObject) {
  const std::string fields[] = {
      "{}",
      " \t\r\n{ \"A\" : -12 , \"B\":true,\"C\":null,\"D\":false }",
      "{\"A\":\"x\"}junk",
      "{\"A\":01}",
      "{\"A\":-0}",
      "{\"A\":\"\xE4\xB8\xAD\"}",
      "{\"A\":\"\x01\"}",
      "{\"A\":1.5e3}",
      "{\"A\":[1,{\"B\":2}]}",
      "{\"A\":1,}",
      "{\"A\":1,\"A\":2}",
      "/* first */ {\"A\":1}",
      "{\"A\":1 // to the end\n}",
      "null",
      "{\"A\" 1}",
      "{\"A\":tru}",
      "{\"A\":truex}",
      "{\"A\":-}",
      "{\"A\":1",
      "{A:1}",
      "\"text\"",
      "[{}]",
      "12",
      "",
      "   ",
  };
  for (const std::string& field : fields) {
    SCOPED_TRACE(field);
    Json::Reader reader;
    Json::Value root;
    const bool object =
        reader.parse(field.data(), field.data() + field.size(), root, false) &&
        (root.isObject() || root.isNull());
    const std::string payload = "0|0|" + field + "|tail";
    std::string storage;
    EXPECT_EQ(gateway::RedactRequest(payload, storage),
              object ? payload : "0|0||tail");
  }
}

TEST(RedactRequestTest, CleanRequestIsShownWithoutACopy) {
  const std::string payload = "0|0|{\"FunctionType\":\"GetVersion\"}";
  std::string storage;
  EXPECT_EQ(gateway::RedactRequest(payload, storage).data(), payload.data());
}

TEST(RedactReplyTest, DropsTheLinesOfSecretMembers) {
  const std::string head = "{\n   \"ErrorCode\" : 0,\n";
  const struct {
    const char* name;
    std::string reply;
    std::string shown;
  } cases[] = {
      {"in the middle",
       head + "   \"PrivateKey\" : \"5A\",\n   \"PublicKey\" : \"6B\"\n}\n",
       head + "   \"PublicKey\" : \"6B\"\n}\n"},
      {"last", head + "   \"UserPw\" : \"1\"\n}\n",
       "{\n   \"ErrorCode\" : 0\n}\n"},
      {"every member", "{\n   \"Key\" : \"1\"\n}\n", "{}\n"},
      {"secret name as a value",
       head + "   \"FunctionType\" : \"Key\",\n   \"Random\" : 0\n}\n",
       head + "   \"FunctionType\" : \"Key\",\n   \"Random\" : 0\n}\n"},
      {"bytes from 0x80 kept",
       head + "   \"Key\" : 1,\n   \"T\" : \"\xFF\"\n}\n",
       head + "   \"T\" : \"\xFF\"\n}\n"},
      {"other form", "{\"Key\":\"1\",\"A\":2}", "{\"A\":2}"},
      {"not JSON", "Key", ""},
      {"nesting too deep", "{\"Key\":" + kDeep, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string storage;
    EXPECT_EQ(gateway::RedactReply(c.reply, storage), c.shown);
  }
}

}  // namespace
