// The key tool, run as a program.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include "protocol/codecs.h"
#include "protocol/key_library.h"
#include "softkey/errors.h"
#include "tests/softkey/softkey_fixture.h"

namespace softkey::testing {
namespace {

struct ToolRun {
  int exit_code;
  std::string output;  // standard output and standard error
};

ToolRun Tool(const std::string& arguments) {
  const std::string command =
      std::string(DOREL_KEY_TOOL) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string output;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

using ToolTest = SoftkeyTest;

TEST_F(ToolTest, CreatesPlugsListsShowsAndPullsKeys) {
  ToolRun run = Tool(
      "create demo --hid 0x1234 --product-name 'Demo Key' --user-password "
      "user-secret --admin-password admin-secret --iterations 1 "
      "--user-attempts 4 --valid-time '2030-06-15 12:00:00' --autorun "
      "http://localhost:8000/");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Tool("create demo").exit_code, 1);
  EXPECT_EQ(Tool("create other --level 256").exit_code, 2);
  EXPECT_EQ(Tool("create other --soft-id 123456789").exit_code, 1);
  EXPECT_EQ(Tool("create bad/id").exit_code, 1);
  ASSERT_EQ(Tool("create spare --iterations 1").exit_code, 0);

  run = Tool("list");
  EXPECT_NE(run.output.find("demo"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("not plugged"), std::string::npos);
  ASSERT_EQ(Tool("plug demo").exit_code, 0);
  EXPECT_EQ(Tool("plug demo").exit_code, 1);
  run = Tool("list");
  EXPECT_NE(run.output.find("plugged, index 0"), std::string::npos)
      << run.output;

  // Secrets put into the key through the library.
  ASSERT_EQ(key_admin_login(0, "admin-secret"), kOk);
  ASSERT_EQ(key_des_set_key(0, "A1B2C3D4E5F60718"), kOk);
  uint8_t private_key[32], public_key[64];
  ASSERT_EQ(key_sm2_create_key(0, private_key, public_key), kOk);
  char private_hex[65];
  protocol::HexEncode(private_key, 32, private_hex);
  protocol::ToUpperAscii(private_hex);

  run = Tool("show demo");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* shown :
       {"Demo Key", "0x00001234", "4 of 4", "2030-06-15 12:00:00",
        "http://localhost:8000/", "D0E1", "A001", "plugged, index 0"}) {
    EXPECT_NE(run.output.find(shown), std::string::npos) << shown;
  }
  EXPECT_NE(run.output.find("DES key          set"), std::string::npos);
  for (const std::string& secret :
       {std::string("user-secret"), std::string("admin-secret"),
        std::string("A1B2C3D4E5F60718"), std::string("a1b2c3d4e5f60718"),
        std::string(private_hex)}) {
    EXPECT_EQ(run.output.find(secret), std::string::npos) << secret;
  }

  ASSERT_EQ(Tool("pull demo").exit_code, 0);
  EXPECT_EQ(Tool("pull demo").exit_code, 1);
  run = Tool("list");
  EXPECT_EQ(run.output.find("plugged, index"), std::string::npos) << run.output;
  EXPECT_EQ(Tool("show missing").exit_code, 1);
  EXPECT_EQ(Tool("frobnicate").exit_code, 2);
}

TEST_F(ToolTest, ShowsTextsThatAPageSetWithoutTheirControlCharacters) {
  AddKey("k");
  ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
  ASSERT_EQ(key_set_autorun_url(0, "\x1b]2;owned\x07http://a/\xc2\x9b"), kOk);
  ASSERT_EQ(key_set_soft_id(0, "\r\x7f"), kOk);
  const ToolRun run = Tool("show k");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("\\x1B]2;owned\\x07http://a/\\xC2\\x9B"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\\x0D\\x7F"), std::string::npos) << run.output;
  for (const char control : {'\x1b', '\x07', '\r', '\x7f', '\x9b'}) {
    EXPECT_EQ(run.output.find(control), std::string::npos) << int(control);
  }
}

}  // namespace
}  // namespace softkey::testing
