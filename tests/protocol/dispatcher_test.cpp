#include <gtest/gtest.h>

#include <string>

#include "protocol/dispatcher.h"
#include "tests/fakes/key_library_fake.h"

namespace {

std::string Dispatch(const std::string& text) {
  protocol::CommandRequest request(text);
  return protocol::DispatchRequest(request);
}

std::string Refused(const std::string& name, int random) {
  return "{\n   \"ErrorCode\" : 255,\n   \"FunctionType\" : \"" + name +
         "\",\n   \"Random\" : " + std::to_string(random) + "\n}\n";
}

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
};

TEST_F(DispatcherTest, GetVersionReplyIsByteExact) {
  EXPECT_EQ(Dispatch("x|y|{\"FunctionType\":\"GetVersion\",\"Random\":7}"),
            "{\n"
            "   \"ErrorCode\" : 0,\n"
            "   \"FunctionType\" : \"GetVersion\",\n"
            "   \"Random\" : 7,\n"
            "   \"Version\" : \"4.1.0.15\"\n"
            "}\n");
}

TEST_F(DispatcherTest, RefusesWhatItCannotRead) {
  struct Case {
    std::string text;
    std::string reply;
  } cases[] = {
      {"", Refused("", 0)},
      {"{\"FunctionType\":\"GetVersion\",\"Random\":3}", Refused("", 0)},
      {"x|{\"FunctionType\":\"GetVersion\",\"Random\":3}", Refused("", 0)},
      {"||{\"FunctionType\":\"GetVersion\",\"Random\":3}", Refused("", 0)},
      {"x|y|{\"FunctionType\":\"GetVersion\"", Refused("", 0)},
      {"x|y|[1,2]", Refused("", 0)},
      {"x|y|\"GetVersion\"", Refused("", 0)},
      {"x|y|{\"FunctionType\":\"Get|Version\",\"Random\":3}", Refused("", 0)},
      {"x|y|{\"Random\":3}", Refused("", 3)},
      {"x|y|{\"FunctionType\":null,\"Random\":3}", Refused("", 3)},
      {"x|y|{\"FunctionType\":\"\",\"Random\":3}", Refused("", 3)},
      {"x|y|{\"FunctionType\":5,\"Random\":3}", Refused("", 3)},
      {"x|y|{\"FunctionType\":[\"GetVersion\"],\"Random\":3}", Refused("", 3)},
      {"x|y|{\"functiontype\":\"GetVersion\",\"Random\":3}", Refused("", 3)},
      {"x|y|{\"FunctionType\":true,\"Random\":-3}", Refused("true", -3)},
      {"x|y|{\"FunctionType\":\" GetVersion\",\"Random\":3}",
       Refused(" GetVersion", 3)},
      {"x|y|{\"FunctionType\":\"DorelInsert\",\"Random\":3}",
       Refused("DorelInsert", 3)},
      {"x|y|{\"FunctionType\":\"No\\u0000Such\",\"Random\":3}",
       Refused("No", 3)},
      // A member that its command cannot read: the name as the request
      // spelled it.
      {"x|y|{\"FunctionType\":\"dorelgethid\",\"Index\":\"1\",\"Random\":3}",
       Refused("dorelgethid", 3)},
      {"x|y|{\"FunctionType\":\"DORELREADDATA\",\"Address\":1e400,"
       "\"Random\":3}",
       Refused("DORELREADDATA", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dispatch(c.text), c.reply) << c.text;
  }
  // Nesting deeper than the reader's stack limit is a field that does not
  // parse, not a failure that escapes.
  EXPECT_EQ(Dispatch("x|y|{\"FunctionType\":\"GetVersion\",\"A\":" +
                     std::string(5000, '[')),
            Refused("", 0));
  EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(DispatcherTest, RandomIsEchoedAsTheIntegerReadingGivesIt) {
  struct Case {
    const char* random;
    const char* echoed;
  } cases[] = {
      {"7", "7"},
      {"-7", "-7"},
      {"\"12\"", "0"},
      {"12.9", "12"},
      {"-3.5", "-3"},
      {"true", "1"},
      {"null", "0"},
      {"2147483648", "0"},
      {"[1]", "0"},
      // Past a double's range: the member alone fails, not the request.
      {"1e400", "0"},
      {"-1e400", "0"},
  };
  for (const Case& c : cases) {
    const std::string reply = Dispatch(
        std::string("x|y|{\"FunctionType\":\"CheckInstall\",\"Random\":") +
        c.random + "}");
    EXPECT_NE(reply.find(std::string("\"Random\" : ") + c.echoed + "\n"),
              std::string::npos)
        << c.random << " gave " << reply;
  }
}

TEST_F(DispatcherTest, NamesMatchWithoutCaseAndAnswerInTheTableSpelling) {
  const std::string reply =
      Dispatch("x|y|{\"FunctionType\":\"gETvERSION\",\"Random\":1}");
  EXPECT_NE(reply.find("\"FunctionType\" : \"GetVersion\""), std::string::npos);
  EXPECT_NE(reply.find("\"ErrorCode\" : 0"), std::string::npos);
}

TEST_F(DispatcherTest, IgnoresCommentsTrailingTextAndTheTextAfterAZero) {
  const std::string expected =
      Dispatch("x|y|{\"FunctionType\":\"GetVersion\",\"Random\":2}");
  for (const std::string& text : {
           std::string("x|y|{/* a */\"FunctionType\":\"GetVersion\", // b\n"
                       "\"Random\":2} tail|fourth"),
           std::string("x|y|{\"FunctionType\":\"GetVersion\",\"Random\":2}"
                       "\0garbage",
                       52),
           std::string("x|y|{\"FunctionType\":\"X\",\"FunctionType\":"
                       "\"GetVersion\",\"Random\":2}"),
       }) {
    EXPECT_EQ(Dispatch(text), expected) << text;
  }
}

TEST_F(DispatcherTest, CheckInstallAlwaysAnswersZero) {
  fake::Script("key_find", {0x80000005u, {fake::U32(3)}});
  EXPECT_EQ(Dispatch("x|y|{\"FunctionType\":\"CheckInstall\",\"Random\":1}"),
            "{\n   \"ErrorCode\" : 0,\n   \"FunctionType\" : \"CheckInstall\","
            "\n   \"Random\" : 1\n}\n");
  ASSERT_EQ(fake::Calls().size(), 1u);
  EXPECT_EQ(fake::Calls()[0].op, "key_find");
}

TEST_F(DispatcherTest, FindReportsResultAndCountInEveryReply) {
  struct Case {
    fake::Program program;
    std::string members;
  } cases[] = {
      {{0, {fake::U32(2)}}, "\"Count\" : 2,\n   \"ErrorCode\" : 0,"},
      {{0x80000005u, {}}, "\"Count\" : 0,\n   \"ErrorCode\" : 5,"},
      {{0x800000FFu, {fake::U32(1)}},
       "\"Count\" : 1,\n   \"ErrorCode\" : 255,"},
  };
  for (const Case& c : cases) {
    fake::Script("key_find", c.program);
    EXPECT_EQ(Dispatch("x|y|{\"FunctionType\":\"DorelFind\",\"Random\":9}"),
              "{\n   " + c.members +
                  "\n   \"FunctionType\" : \"DorelFind\",\n"
                  "   \"Random\" : 9\n}\n");
  }
}

TEST_F(DispatcherTest, UninitializationRelaysTheResult) {
  fake::Script("key_uninitialize", {0xFFFFFFFFu, {}});
  EXPECT_EQ(
      Dispatch("x|y|{\"FunctionType\":\"DorelUninitialization\",\"Random\":4}"),
      "{\n   \"ErrorCode\" : 2147483647,\n"
      "   \"FunctionType\" : \"DorelUninitialization\",\n"
      "   \"Random\" : 4\n}\n");
  // Nothing is remembered: the library is called again next time.
  Dispatch("x|y|{\"FunctionType\":\"DorelUninitialization\"}");
  EXPECT_EQ(fake::Calls().size(), 2u);
}

}  // namespace
