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
    {"DorelGetHID", nullptr},
    {"DorelGetType", nullptr},
    {"DorelGetLevel", nullptr},
    {"DorelGetFirmVersion", nullptr},
    {"DorelSetPtroductName", nullptr},
    {"DorelGetPtroductName", nullptr},
    {"DorelUserLogin", nullptr},
    {"DorelAdminLogin", nullptr},
    {"DorelLogoff", nullptr},
    {"DorelSetUserPassWordAttempt", nullptr},
    {"DorelSetAdminPassWordAttempt", nullptr},
    {"DorelGetUserPassWordAttempt", nullptr},
    {"DorelGetAdminPassWordAttempt", nullptr},
    {"DorelResetPassword", nullptr},
    {"DorelSetLED", nullptr},
    {"DorelSetSoftIDString", nullptr},
    {"DorelGetSoftIDString", nullptr},
    {"DorelReadData", nullptr},
    {"DorelWriteData", nullptr},
    {"DoRelRandom", nullptr},
    {"DoRelSetModule", nullptr},
    {"DoRelGetModule", nullptr},
    {"DoRelDecraseModule", nullptr},
    {"DoRelCheckModule", nullptr},
    {"Dorel3DesSetKey", nullptr},
    {"Dorel3DesEncrypt", nullptr},
    {"Dorel3DesDecrypt", nullptr},
    {"DorelDesSetKey", nullptr},
    {"DorelDesEncrypt", nullptr},
    {"DorelDesDecrypt", nullptr},
    {"DorelSetAutoRunUrl", nullptr},
    {"DorelGetAutoRunUrl", nullptr},
    {"DorelSetMaxClientCount", nullptr},
    {"DorelGetMaxClientCount", nullptr},
    {"DorelMD5", nullptr},
    {"DorelSetMD5Key", nullptr},
    {"DorelHmacMD5", nullptr},
    {"DorelSHA1", nullptr},
    {"DorelSetSHA1Key", nullptr},
    {"DorelHmacSHA1", nullptr},
    {"DorelSM3", nullptr},
    {"DorelSM4SetKey", nullptr},
    {"DorelSM4Encrypt", nullptr},
    {"DorelSM4Decrypt", nullptr},
    {"DorelSM2CreateKey", nullptr},
    {"DorelSM2CalcPubKey", nullptr},
    {"DorelSetSM2PrivateKey", nullptr},
    {"DorelSetSM2PublicKey", nullptr},
    {"DorelSM2Sign", nullptr},
    {"DorelSM2Verify", nullptr},
    {"DorelSM2Encrypt", nullptr},
    {"DorelSM2Decrypt", nullptr},
    {"DorelGetTime", nullptr},
    {"DorelGetValidTime", nullptr},
    {"DorelSetValidTime", nullptr},
    {"DorelCheckValidTime", nullptr},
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
