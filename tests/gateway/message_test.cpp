// Requests and replies through the real server and a real client.
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <boost/thread/lock_guard.hpp>

#include "gateway/registry.h"
#include "protocol/key_library.h"
#include "tests/common/stdout_capture.h"
#include "tests/common/test_client.h"
#include "tests/common/test_server.h"
#include "tests/fakes/key_library_fake.h"

// The test binary links with --wrap=key_find, so that a test can hold a
// request inside the key while it changes the connection under it, or have
// the key raise what the library never raises.
namespace {

struct KeyFindGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;
  bool entered = false;
  bool released = false;
  bool raises = false;
};

KeyFindGate& Gate() {
  static KeyFindGate gate;
  return gate;
}

}  // namespace

extern "C" uint32_t __real_key_find(int32_t* count);
extern "C" uint32_t __wrap_key_find(int32_t* count) {
  KeyFindGate& gate = Gate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  if (gate.raises) throw std::runtime_error("the key raised");
  if (gate.armed) {
    gate.entered = true;
    gate.changed.notify_all();
    gate.changed.wait(lock, [&] { return gate.released; });
  }
  lock.unlock();
  return __real_key_find(count);
}

namespace gateway_test {

using namespace test_support;
namespace {

using websocketpp::frame::opcode::binary;
using websocketpp::frame::opcode::text;

const std::string kRefused =
    "{\n   \"ErrorCode\" : 255,\n   \"FunctionType\" : \"\",\n"
    "   \"Random\" : 0\n}\n";

// The connection's address varies from run to run.
std::string WithoutAddresses(std::string console) {
  const std::string mark = "hdl:0x";
  for (size_t at = console.find(mark); at != std::string::npos;
       at = console.find(mark, at + 1)) {
    const size_t end =
        console.find_first_not_of("0123456789abcdef", at + mark.size());
    console.replace(at + 4, end - at - 4, "<connection>");
  }
  return console;
}

class GatewayMessageTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  TestServer server_;
};

TEST_F(GatewayMessageTest, AnswersInTheRequestsOpcodeOnBothLoopbacks) {
  const std::string zero(1, '\0');
  const struct {
    const char* name;
    std::string uri;
    std::string payload;
    Opcode opcode;
    std::string reply;
  } cases[] = {
      {"text, IPv4", "ws://127.0.0.1:8189/", VersionRequest(7), text,
       VersionReply(7)},
      {"binary, IPv6", "ws://[::1]:8189/x?y", VersionRequest(8), binary,
       VersionReply(8)},
      {"zero byte after the JSON", "ws://127.0.0.1:8189/",
       VersionRequest(9) + zero + "{\"Random\":1}", binary, VersionReply(9)},
      {"zero byte inside the JSON", "ws://[::1]:8189/",
       "0|0|{\"FunctionType\":\"GetVersion\"" + zero + ",\"Random\":3}", text,
       kRefused},
      // The console line of the request reads the JSON as well.
      {"nesting past the reader's limit", "ws://127.0.0.1:8189/",
       "0|0|{\"Key\":" + std::string(2000, '['), text, kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient client;
    ASSERT_TRUE(client.Connect(c.uri));
    client.Send(c.payload, c.opcode);
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, c.reply);
    EXPECT_EQ(reply->opcode, c.opcode);
  }
}

// A text reply must be valid UTF-8: one that is not goes byte for byte as a
// binary message, and the replies after it keep their order and type.
TEST_F(GatewayMessageTest, ReplyThatIsNotUtf8GoesAsBinaryByteForByte) {
  fake::Script("key_des_decrypt", {0, {"\xC3\x28\xA0\xFF", fake::U16(4)}});
  fake::Script("key_read_data", {0, {"ab\xE4\xB8"}});
  const auto refused = [](const std::string& name) {
    return "{\n   \"ErrorCode\" : 255,\n   \"FunctionType\" : \"" + name +
           "\",\n   \"Random\" : 3\n}\n";
  };
  const struct {
    const char* name;
    std::string payload;
    Opcode sent;
    Opcode answered;
    std::string part;  // of the reply
  } cases[] = {
      {"decrypted with the wrong key",
       "0|0|{\"FunctionType\":\"DorelDesDecrypt\",\"Length\":16,"
       "\"Text\":\"0011223344556677\",\"Random\":3}",
       text, binary, "\"Result\" : \"\xC3\x28\xA0\xFF\",\n"},
      {"data read cut inside a character",
       "0|0|{\"FunctionType\":\"DorelReadData\",\"Length\":4,\"Random\":3}",
       text, binary, "\"Data\" : \"ab\xE4\xB8\",\n"},
      {"escaped lone surrogate",
       "0|0|{\"FunctionType\":\"\\udc00\",\"Random\":3}", text, binary,
       refused("\xED\xB0\x80")},
      {"valid UTF-8", "0|0|{\"FunctionType\":\"\\u4e2d\",\"Random\":3}", text,
       text, refused("\xE4\xB8\xAD")},
      {"binary request", "0|0|{\"FunctionType\":\"\\udc00\",\"Random\":3}",
       binary, binary, refused("\xED\xB0\x80")},
  };
  TestClient client;
  ASSERT_TRUE(client.Connect("ws://127.0.0.1:8189/"));
  for (const auto& c : cases) client.Send(c.payload, c.sent);
  client.Send(VersionRequest(4));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->payload.find(c.part), std::string::npos) << reply->payload;
    EXPECT_EQ(reply->opcode, c.answered);
  }
  const auto last = client.Receive();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->payload, VersionReply(4));
  EXPECT_EQ(last->opcode, text);
}

TEST_F(GatewayMessageTest, ConsoleLinesLeaveOutPasswordsAndKeys) {
  fake::Script("key_sm2_create_key",
               {0, {std::string(32, '\x5A'), std::string(64, '\x6B')}});
  const std::string login =
      "0|0|{\"FunctionType\":\"DorelUserLogin\",\"Random\":4,"
      "\"UserPw\":\"pw-secret\",\"Index\":0}";
  const std::string create =
      "0|0|{\"FunctionType\":\"DorelSM2CreateKey\",\"Random\":5}";

  StdoutCapture capture;
  std::optional<Received> loginReply, createReply;
  {
    TestClient client;
    if (client.Connect("ws://127.0.0.1:8189/abc?x=1")) {
      client.Send(login);
      loginReply = client.Receive();
      client.Send(create);
      createReply = client.Receive();
      client.Close();
    }
    WaitForConnectionCount(0);
  }
  const std::string console = capture.Finish();

  ASSERT_TRUE(loginReply && createReply);
  const std::string loginReplyText =
      "{\n   \"ErrorCode\" : 0,\n   \"FunctionType\" : \"DorelUserLogin\",\n"
      "   \"Random\" : 4\n}\n";
  std::string privateHex, publicHex;
  for (int i = 0; i < 32; ++i) privateHex += "5A";
  for (int i = 0; i < 64; ++i) publicHex += "6B";
  const std::string createHead =
      "{\n   \"ErrorCode\" : 0,\n   \"FunctionType\" : "
      "\"DorelSM2CreateKey\",\n";
  const std::string createTail =
      "   \"PublicKey\" : \"" + publicHex + "\",\n   \"Random\" : 5\n}\n";
  // The peer gets every member.
  EXPECT_EQ(loginReply->payload, loginReplyText);
  EXPECT_EQ(createReply->payload, createHead + "   \"PrivateKey\" : \"" +
                                      privateHex + "\",\n" + createTail);
  EXPECT_EQ(WithoutAddresses(console),
            "open handler\n"
            "Method:GET\n"
            "command:/abc\n"
            "on_message called with hdl:<connection> and message:"
            "0|0|{\"FunctionType\":\"DorelUserLogin\",\"Index\":0,"
            "\"Random\":4}\n"
            "返回数据：\n" +
                loginReplyText +
                "\n"
                "on_message called with hdl:<connection> and message:" +
                create + "\n返回数据：\n" + createHead + createTail +
                "\n"
                "Close handler\n");
  EXPECT_EQ(console.find("pw-secret"), std::string::npos);
  EXPECT_EQ(console.find(privateHex), std::string::npos);
}

websocketpp::connection_hdl OnlyConnection() {
  boost::lock_guard<boost::mutex> lock(gateway::g_connectionsMutex);
  return gateway::g_connections.size() == 1 ? *gateway::g_connections.begin()
                                            : websocketpp::connection_hdl();
}

// Holds key_find for as long as it lives; lets go when it ends, whatever
// the test did.
class HeldKeyFind {
 public:
  HeldKeyFind() {
    std::lock_guard<std::mutex> lock(Gate().mutex);
    Gate().armed = true;
    Gate().entered = Gate().released = false;
  }
  ~HeldKeyFind() {
    std::lock_guard<std::mutex> lock(Gate().mutex);
    Gate().armed = false;
    Gate().released = true;
    Gate().changed.notify_all();
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(Gate().mutex);
    return Gate().changed.wait_for(lock, kWait, [] { return Gate().entered; });
  }
};

// The loop handles one request at a time, so only another thread can close
// a connection while its request is in the key: here the test thread.
TEST_F(GatewayMessageTest,
       ReplyToAConnectionClosedMeanwhileFailsServingGoesOn) {
  StdoutCapture capture;
  bool held = false;
  bool closed = false;
  std::optional<Received> lateReply, otherReply;
  {
    TestClient closing, other;
    if (closing.Connect("ws://127.0.0.1:8189/") && WaitForConnectionCount(1)) {
      const websocketpp::connection_hdl closingHdl = OnlyConnection();
      other.Connect("ws://127.0.0.1:8189/");
      {
        HeldKeyFind keyFind;
        closing.Send("0|0|{\"FunctionType\":\"DorelFind\",\"Random\":1}");
        held = keyFind.WaitEntered();
        websocketpp::lib::error_code ec;
        server_.server().close(closingHdl, websocketpp::close::status::normal,
                               "", ec);
      }
      closed = closing.WaitClosed();
      lateReply = closing.Receive(std::chrono::milliseconds(0));
      other.Send(VersionRequest(2));
      otherReply = other.Receive();
    }
  }
  WaitForConnectionCount(0);
  const std::string console = capture.Finish();

  EXPECT_TRUE(held);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(lateReply) << lateReply->payload;
  ASSERT_TRUE(otherReply);
  EXPECT_EQ(otherReply->payload, VersionReply(2));
  const std::string failed =
      "Echo failed because:(" +
      websocketpp::error::make_error_code(websocketpp::error::invalid_state)
          .message() +
      ")\n";
  EXPECT_NE(console.find("DorelFind"), std::string::npos);
  EXPECT_NE(console.find(failed), std::string::npos) << console;
}

// Only a failed send is the handler's to catch; anything else ends the loop,
// and the run prints it and returns, leaving the registry as it is.
TEST_F(GatewayMessageTest, OtherExceptionInAHandlerEndsTheRunWithItsText) {
  StdoutCapture capture;
  bool ended = false;
  size_t registered = 0;
  {
    TestClient client;
    if (client.Connect("ws://127.0.0.1:8189/") && WaitForConnectionCount(1)) {
      {
        std::lock_guard<std::mutex> lock(Gate().mutex);
        Gate().raises = true;
      }
      client.Send("0|0|{\"FunctionType\":\"CheckInstall\"}");
      ended = server_.WaitForRunEnd();
      {
        std::lock_guard<std::mutex> lock(Gate().mutex);
        Gate().raises = false;
      }
      registered = gateway::ConnectionCount();
    }
  }
  const std::string console = capture.Finish();
  EXPECT_TRUE(ended);
  EXPECT_EQ(registered, 1u);
  EXPECT_EQ(console.substr(console.rfind('\n', console.size() - 2) + 1),
            "the key raised\n");
}

}  // namespace
}  // namespace gateway_test
