#include <gtest/gtest.h>

#include <string>

#include "protocol/events.h"
#include "protocol/reply.h"

namespace {

TEST(Reply, SortsMembersByByteOrderOfTheirNames) {
  protocol::Reply reply;
  reply.Set("Random1", 1);
  reply.Set("random", 2);
  reply.Set("Random", -3);
  reply.Set("FunctionType", std::string("F"));
  reply.Set("ErrorCode", 0);
  reply.Set("Random", 4);  // a name set again keeps one member
  EXPECT_EQ(reply.ToStyledString(),
            "{\n"
            "   \"ErrorCode\" : 0,\n"
            "   \"FunctionType\" : \"F\",\n"
            "   \"Random\" : 4,\n"
            "   \"Random1\" : 1,\n"
            "   \"random\" : 2\n"
            "}\n");
}

TEST(Reply, WritesStringsWithTheEscapesOfTheReplyForm) {
  struct Case {
    std::string value;
    std::string written;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"\x01\x1f", "\"\\u0001\\u001F\""},
      {"\x7f/", "\"\x7f/\""},
      {"\xC3\xA9\xFF\x80", "\"\xC3\xA9\xFF\x80\""},  // passed as they are
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    std::string out;
    protocol::AppendJsonString(out, c.value);
    EXPECT_EQ(out, c.written);
  }
}

TEST(Reply, WritesIntegersInDecimal) {
  protocol::Reply reply;
  reply.Set("A", INT32_MIN);
  reply.Set("B", INT32_MAX);
  EXPECT_EQ(reply.ToStyledString(),
            "{\n   \"A\" : -2147483648,\n   \"B\" : 2147483647\n}\n");
}

TEST(Reply, SetResultClearsBit31) {
  protocol::Reply reply;
  EXPECT_TRUE(reply.SetResult(0x80000000u));
  EXPECT_FALSE(reply.SetResult(0x80000005u));
  EXPECT_EQ(reply.ToStyledString(), "{\n   \"ErrorCode\" : 5\n}\n");
}

TEST(Events, AreTheExactStyledTexts) {
  const std::string insert = protocol::BuildInsertEvent();
  const std::string pull = protocol::BuildPullOutEvent();
  EXPECT_EQ(
      insert,
      "{\n   \"ErrorCode\" : 0,\n   \"FunctionType\" : \"DorelInsert\"\n}\n");
  EXPECT_EQ(pull,
            "{\n   \"ErrorCode\" : 0,\n"
            "   \"FunctionType\" : \"DorelPullingOut\"\n}\n");
  EXPECT_EQ(insert.size(), 58u);
  EXPECT_EQ(pull.size(), 62u);
  EXPECT_EQ(protocol::BuildInsertEvent(), insert);
}

}  // namespace
