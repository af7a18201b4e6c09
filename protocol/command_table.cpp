#include "protocol/command_table.h"

#include "protocol/commands.h"

namespace protocol {

using namespace commands;

// Compare order: the first name that matches wins.
const std::array<Command, kCommandCount> kCommandTable = {{
    {"GetVersion", GetVersion},
    {"CheckInstall", CheckInstall},
    {"DorelFind", Find},
    {"DorelUninitialization", Uninitialization},
    {"DorelGetHID", GetHid},
    {"DorelGetType", GetType},
    {"DorelGetLevel", GetLevel},
    {"DorelGetFirmVersion", GetFirmVersion},
    {"DorelSetPtroductName", SetProductName},
    {"DorelGetPtroductName", GetProductName},
    {"DorelUserLogin", UserLogin},
    {"DorelAdminLogin", AdminLogin},
    {"DorelLogoff", Logoff},
    {"DorelSetUserPassWordAttempt", SetUserPasswordAttempt},
    {"DorelSetAdminPassWordAttempt", SetAdminPasswordAttempt},
    {"DorelGetUserPassWordAttempt", GetUserPasswordAttempt},
    {"DorelGetAdminPassWordAttempt", GetAdminPasswordAttempt},
    {"DorelResetPassword", ResetPassword},
    {"DorelSetLED", SetLed},
    {"DorelSetSoftIDString", SetSoftIdString},
    {"DorelGetSoftIDString", GetSoftIdString},
    {"DorelReadData", ReadData},
    {"DorelWriteData", WriteData},
    {"DoRelRandom", Random},
    {"DoRelSetModule", SetModule},
    {"DoRelGetModule", GetModule},
    {"DoRelDecraseModule", DecreaseModule},
    {"DoRelCheckModule", CheckModule},
    {"Dorel3DesSetKey", TripleDesSetKey},
    {"Dorel3DesEncrypt", TripleDesEncrypt},
    {"Dorel3DesDecrypt", TripleDesDecrypt},
    {"DorelDesSetKey", DesSetKey},
    {"DorelDesEncrypt", DesEncrypt},
    {"DorelDesDecrypt", DesDecrypt},
    {"DorelSetAutoRunUrl", SetAutoRunUrl},
    {"DorelGetAutoRunUrl", GetAutoRunUrl},
    {"DorelSetMaxClientCount", SetMaxClientCount},
    {"DorelGetMaxClientCount", GetMaxClientCount},
    {"DorelMD5", Md5},
    {"DorelSetMD5Key", SetMd5Key},
    {"DorelHmacMD5", HmacMd5},
    {"DorelSHA1", Sha1},
    {"DorelSetSHA1Key", SetSha1Key},
    {"DorelHmacSHA1", HmacSha1},
    {"DorelSM3", Sm3},
    {"DorelSM4SetKey", Sm4SetKey},
    {"DorelSM4Encrypt", Sm4Encrypt},
    {"DorelSM4Decrypt", Sm4Decrypt},
    {"DorelSM2CreateKey", Sm2CreateKey},
    {"DorelSM2CalcPubKey", Sm2CalcPubKey},
    {"DorelSetSM2PrivateKey", SetSm2PrivateKey},
    {"DorelSetSM2PublicKey", SetSm2PublicKey},
    {"DorelSM2Sign", Sm2Sign},
    {"DorelSM2Verify", Sm2Verify},
    {"DorelSM2Encrypt", Sm2Encrypt},
    {"DorelSM2Decrypt", Sm2Decrypt},
    {"DorelGetTime", GetTime},
    {"DorelGetValidTime", GetValidTime},
    {"DorelSetValidTime", SetValidTime},
    {"DorelCheckValidTime", CheckValidTime},
}};

namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommandTable) {
    if (EqualIgnoringAsciiCase(command.name, name)) return &command;
  }
  return nullptr;
}

}  // namespace protocol
