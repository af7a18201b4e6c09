// Every command of the protocol once, through the dispatcher, with the
// software key behind it: set then get, encrypt then decrypt, sign then
// verify.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cctype>
#include <set>
#include <string>

#include "protocol/command_table.h"
#include "protocol/dispatcher.h"
#include "softkey/errors.h"
#include "tests/softkey/softkey_fixture.h"

namespace softkey::testing {
namespace {

class IntegrationTest : public SoftkeyTest {
 protected:
  void SetUp() override {
    SoftkeyTest::SetUp();
    FactorySettings settings = Settings("page-key");
    settings.hid = 0x1234;
    AddKey(settings);
  }

  // Runs one command on key 0 and returns its reply, after checking the
  // members that every reply carries.
  Json::Value Call(const std::string& function,
                   Json::Value members = Json::objectValue) {
    called_.insert(function);
    members["FunctionType"] = function;
    members["Random"] = ++random_;
    members["Index"] = 0;
    const std::string text =
        "x|y|" + Json::writeString(Json::StreamWriterBuilder(), members);
    protocol::CommandRequest request(text);
    const std::string reply_text = protocol::DispatchRequest(request);
    Json::Value reply;
    EXPECT_TRUE(Json::Reader().parse(reply_text, reply)) << reply_text;
    EXPECT_EQ(reply["FunctionType"].asString(), function) << reply_text;
    EXPECT_EQ(reply["Random"].asInt(), random_) << reply_text;
    return reply;
  }

  // The reply of a command that must succeed.
  Json::Value Ok(const std::string& function,
                 Json::Value members = Json::objectValue) {
    Json::Value reply = Call(function, members);
    EXPECT_EQ(reply["ErrorCode"].asInt(), 0) << function << "\n" << reply;
    return reply;
  }

  static Json::Value Members(
      std::initializer_list<std::pair<const char*, Json::Value>> list) {
    Json::Value members(Json::objectValue);
    for (const auto& [name, value] : list) members[name] = value;
    return members;
  }

  std::set<std::string> called_;
  int random_ = 0;
};

TEST_F(IntegrationTest, EveryCommandDoesRealWork) {
  EXPECT_EQ(Ok("GetVersion")["Version"].asString(), "4.1.0.15");
  Ok("CheckInstall");
  EXPECT_EQ(Ok("DorelFind")["Count"].asInt(), 1);
  Ok("DorelUninitialization");

  // Key information.
  EXPECT_EQ(Ok("DorelGetHID")["HID"].asInt(), 0x1234);
  EXPECT_EQ(Ok("DorelGetType")["DoRelType"].asInt(), 1);
  EXPECT_EQ(Ok("DorelGetLevel")["DoRelLevel"].asInt(), 1);
  EXPECT_EQ(Ok("DorelGetFirmVersion")["FirmVersion"].asString(), "1.0.0");

  // Logins and passwords.
  EXPECT_EQ(Call("DorelSetPtroductName",
                 Members({{"PtroductName", "Page Key"}}))["ErrorCode"]
                .asInt(),
            static_cast<int>(kErrAdminLoginRequired));
  EXPECT_EQ(Call("DorelUserLogin", Members({{"UserPw", "wrong"}}))["ErrorCode"]
                .asInt(),
            static_cast<int>(kErrWrongPassword));
  Ok("DorelUserLogin", Members({{"UserPw", kUserPassword}}));
  Ok("DorelAdminLogin", Members({{"AdminPw", kAdminPassword}}));
  Ok("DorelSetPtroductName", Members({{"PtroductName", "Page Key"}}));
  EXPECT_EQ(Ok("DorelGetPtroductName")["PtroductName"].asString(), "Page Key");
  Ok("DorelSetUserPassWordAttempt", Members({{"UserPassWordAttempt", 5}}));
  Ok("DorelSetAdminPassWordAttempt", Members({{"AdminPassWordAttempt", 6}}));
  Json::Value attempts = Ok("DorelGetUserPassWordAttempt");
  EXPECT_EQ(attempts["CurrentAttempt"].asInt(), 5);
  EXPECT_EQ(attempts["MaxAttempt"].asInt(), 5);
  attempts = Ok("DorelGetAdminPassWordAttempt");
  EXPECT_EQ(attempts["CurrentAttempt"].asInt(), 6);
  EXPECT_EQ(attempts["MaxAttempt"].asInt(), 6);
  Ok("DorelResetPassword",
     Members({{"UserPw", "new-user"}, {"AdminPw", "new-admin"}}));
  Ok("DorelAdminLogin", Members({{"AdminPw", "new-admin"}}));
  Ok("DorelSetLED", Members({{"LED", 2}}));
  Ok("DorelSetSoftIDString", Members({{"SoftIDString", "PAGE-ID"}}));
  EXPECT_EQ(Ok("DorelGetSoftIDString")["SoftIDString"].asString(), "PAGE-ID");

  // Data area, random numbers, modules.
  Ok("DorelWriteData",
     Members({{"Address", 4}, {"Length", 5}, {"Data", "hello"}}));
  EXPECT_EQ(
      Ok("DorelReadData", Members({{"Address", 4}, {"Length", 5}}))["Data"]
          .asString(),
      "hello");
  const Json::Value random = Ok("DoRelRandom");
  for (const char* cell : {"Random1", "Random2", "Random3", "Random4"}) {
    EXPECT_TRUE(random.isMember(cell)) << cell;
  }
  Ok("DoRelSetModule",
     Members({{"ModuleIndex", 2}, {"Value", 3}, {"Mode", 1}}));
  EXPECT_EQ(
      Ok("DoRelGetModule", Members({{"ModuleIndex", 2}}))["Value"].asInt(), 3);
  Ok("DoRelDecraseModule", Members({{"ModuleIndex", 2}}));
  const Json::Value check =
      Ok("DoRelCheckModule", Members({{"ModuleIndex", 2}}));
  EXPECT_EQ(check["IsZero"].asInt(), 0);
  EXPECT_EQ(check["CanDecrase"].asInt(), 1);
  EXPECT_EQ(
      Ok("DoRelGetModule", Members({{"ModuleIndex", 2}}))["Value"].asInt(), 2);

  // Block ciphers: a text of one block, and back; the page pads it.
  struct Family {
    const char* set_key;
    const char* encrypt;
    const char* decrypt;
    const char* key;
    int block;
    bool out_length;
  };
  const Family families[] = {
      {"Dorel3DesSetKey", "Dorel3DesEncrypt", "Dorel3DesDecrypt",
       "0123456789ABCDEFFEDCBA9876543210", 8, false},
      {"DorelDesSetKey", "DorelDesEncrypt", "DorelDesDecrypt",
       "133457799bbcdff1", 8, true},
      {"DorelSM4SetKey", "DorelSM4Encrypt", "DorelSM4Decrypt",
       "0123456789ABCDEFFEDCBA9876543210", 16, true},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.encrypt);
    Ok(f.set_key, Members({{"Key", f.key}}));
    const std::string text =
        std::string("hello") + std::string(f.block - 5, ' ');
    const Json::Value encrypted =
        Ok(f.encrypt, Members({{"Length", f.block}, {"Text", text}}));
    const std::string cipher = encrypted["Result"].asString();
    EXPECT_EQ(cipher.size(), 2u * f.block);
    EXPECT_EQ(encrypted.isMember("wOutLength"), f.out_length);
    const Json::Value decrypted =
        Ok(f.decrypt, Members({{"Length", 2 * f.block}, {"Text", cipher}}));
    EXPECT_EQ(decrypted["Result"].asString(), text);
    if (f.out_length) {
      EXPECT_EQ(decrypted["wOutLength"].asInt(), f.block);
    }
  }

  // Auto-run text and client count.
  Ok("DorelSetAutoRunUrl", Members({{"Url", "http://localhost:8000/"}}));
  EXPECT_EQ(Ok("DorelGetAutoRunUrl")["Url"].asString(),
            "http://localhost:8000/");
  Ok("DorelSetMaxClientCount", Members({{"Count", 7}}));
  EXPECT_EQ(Ok("DorelGetMaxClientCount")["Count"].asInt(), 7);

  // Digests and HMACs against published vectors.
  const Json::Value abc = Members({{"Length", 3}, {"Text", "abc"}});
  const Json::Value jefe =
      Members({{"Length", 28}, {"Text", "what do ya want for nothing?"}});
  EXPECT_EQ(Ok("DorelMD5", abc)["Result"].asString(),
            "900150983CD24FB0D6963F7D28E17F72");
  Ok("DorelSetMD5Key", Members({{"Key", "Jefe"}}));
  EXPECT_EQ(Ok("DorelHmacMD5", jefe)["Result"].asString(),
            "750C783E6AB0B503EAA86E310A5DB738");
  EXPECT_EQ(Ok("DorelSHA1", abc)["Result"].asString(),
            "A9993E364706816ABA3E25717850C26C9CD0D89D");
  Ok("DorelSetSHA1Key", Members({{"Key", "Jefe"}}));
  EXPECT_EQ(Ok("DorelHmacSHA1", jefe)["Result"].asString(),
            "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79");
  EXPECT_EQ(Ok("DorelSM3", abc)["Result"].asString(),
            "66C7F0F462EEEDD9D1F2D46BDC10E4E24167C4875CF2F7A2297DA02B8F4BA8E0");

  // SM2: a pair, its public key again, sign and verify, encrypt and decrypt.
  const Json::Value pair = Ok("DorelSM2CreateKey");
  const std::string private_key = pair["PrivateKey"].asString();
  const std::string public_key = pair["PublicKey"].asString();
  EXPECT_EQ(private_key.size(), 64u);
  EXPECT_EQ(public_key.size(), 128u);
  EXPECT_EQ(Ok("DorelSM2CalcPubKey",
               Members({{"PrivateKey", private_key}}))["PublicKey"]
                .asString(),
            public_key);
  Ok("DorelSetSM2PrivateKey", Members({{"PrivateKey", private_key}}));
  Ok("DorelSetSM2PublicKey", Members({{"PublicKey", public_key}}));
  const Json::Value signature =
      Ok("DorelSM2Sign", Members({{"UserID", "alice"}, {"Data", "message"}}));
  Json::Value verify = Members({{"UserID", "alice"},
                                {"Data", "message"},
                                {"SignR", signature["SignR"]},
                                {"SignS", signature["SignS"]}});
  Ok("DorelSM2Verify", verify);
  verify["Data"] = "massage";
  EXPECT_EQ(Call("DorelSM2Verify", verify)["ErrorCode"].asInt(),
            static_cast<int>(kErrSignatureInvalid));
  const std::string ciphertext =
      Ok("DorelSM2Encrypt", Members({{"Data", "secret"}}))["Result"].asString();
  EXPECT_EQ(Ok("DorelSM2Decrypt", Members({{"Data", ciphertext}}))["Result"]
                .asString(),
            "736563726574");  // "secret"

  // Clock and valid time.
  const std::string time = Ok("DorelGetTime")["Time"].asString();
  const std::string form = "20dd-dd-dd dd:dd:dd";
  ASSERT_EQ(time.size(), form.size()) << time;
  for (size_t i = 0; i < form.size(); ++i) {
    EXPECT_TRUE(form[i] == 'd' ? isdigit(time[i]) != 0 : time[i] == form[i])
        << time;
  }
  Ok("DorelSetValidTime", Members({{"Year", 98},
                                   {"Month", 1},
                                   {"Day", 2},
                                   {"Hour", 3},
                                   {"Minute", 4},
                                   {"Second", 5}}));
  EXPECT_EQ(Ok("DorelGetValidTime")["ValidTime"].asString(),
            "2098-01-02 03:04:05");
  EXPECT_EQ(Ok("DorelCheckValidTime")["IsValid"].asInt(), 1);

  // Log-off ends the login.
  Ok("DorelLogoff");
  EXPECT_EQ(
      Call("DorelReadData", Members({{"Length", 1}}))["ErrorCode"].asInt(),
      static_cast<int>(kErrUserLoginRequired));

  std::set<std::string> all;
  for (const protocol::Command& command : protocol::kCommandTable) {
    all.insert(std::string(command.name));
  }
  EXPECT_EQ(called_, all);
}

}  // namespace
}  // namespace softkey::testing
