// Runs relayed commands through DispatchRequest against the recording fake:
// one case states the request, what the key answers, the one call that
// must reach the library and the whole reply that must come back.
#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "protocol/dispatcher.h"
#include "tests/fakes/key_library_fake.h"

namespace commands_test {

constexpr int kRandom = 7;

struct Case {
  std::string function;   // "FunctionType" as the table writes it
  std::string members;    // the request's other members, JSON without braces
  std::string op;         // the library operation the command relays to
  fake::Program program;  // what it answers
  std::vector<fake::Arg> args;  // its recorded arguments; empty: not called
  std::string reply;  // members besides "FunctionType" and "Random", as JSON
};

inline std::string Request(const std::string& function,
                           const std::string& members) {
  return "x|y|{\"FunctionType\":\"" + function +
         "\",\"Random\":" + std::to_string(kRandom) +
         (members.empty() ? "" : "," + members) + "}";
}

inline std::string Dispatch(const std::string& function,
                            const std::string& members) {
  const std::string text = Request(function, members);
  protocol::CommandRequest request(text);
  return protocol::DispatchRequest(request);
}

inline Json::Value ParseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(
      reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      << errors << " in " << text;
  return value;
}

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (const int b : bytes) out += static_cast<char>(b);
  return out;
}

inline std::string Zeros(size_t n) { return std::string(n, '\0'); }

// The bytes 0x00, 0x11, ... 0xFF and again: hex "00112233...".
inline std::string Ramp(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += static_cast<char>((i % 16) * 0x11);
  return out;
}

// Upper-case hex of Ramp(n).
inline std::string RampHex(size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) out.append(2, kDigits[i % 16]);
  return out;
}

inline void ExpectCase(const Case& c) {
  SCOPED_TRACE(c.function + " {" + c.members + "} answered " +
               std::to_string(c.program.result));
  fake::Reset();
  fake::Script(c.op, c.program);

  Json::Value expected = ParseJson(c.reply);
  expected["FunctionType"] = c.function;
  expected["Random"] = kRandom;
  const std::string reply = Dispatch(c.function, c.members);
  EXPECT_TRUE(ParseJson(reply) == expected) << "reply:\n"
                                            << reply << "expected:\n"
                                            << expected.toStyledString();

  const std::vector<fake::Call> calls = fake::Calls();
  if (c.args.empty()) {
    EXPECT_TRUE(calls.empty()) << "called " << calls.at(0).op;
    return;
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, c.op);
  EXPECT_EQ(calls[0].args, c.args);
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
};

}  // namespace commands_test
