// The command handlers of the table, one per "FunctionType".
#pragma once

#include "protocol/command_table.h"

namespace protocol::commands {

// Without a key index.
bool GetVersion(Members& in, Reply& out);
bool CheckInstall(Members& in, Reply& out);
bool Find(Members& in, Reply& out);
bool Uninitialization(Members& in, Reply& out);

// Key information, login and passwords.
bool GetHid(Members& in, Reply& out);
bool GetType(Members& in, Reply& out);
bool GetLevel(Members& in, Reply& out);
bool GetFirmVersion(Members& in, Reply& out);
bool SetProductName(Members& in, Reply& out);
bool GetProductName(Members& in, Reply& out);
bool UserLogin(Members& in, Reply& out);
bool AdminLogin(Members& in, Reply& out);
bool Logoff(Members& in, Reply& out);
bool SetUserPasswordAttempt(Members& in, Reply& out);
bool SetAdminPasswordAttempt(Members& in, Reply& out);
bool GetUserPasswordAttempt(Members& in, Reply& out);
bool GetAdminPasswordAttempt(Members& in, Reply& out);
bool ResetPassword(Members& in, Reply& out);
bool SetLed(Members& in, Reply& out);
bool SetSoftIdString(Members& in, Reply& out);
bool GetSoftIdString(Members& in, Reply& out);

// Data area, random numbers and modules.
bool ReadData(Members& in, Reply& out);
bool WriteData(Members& in, Reply& out);
bool Random(Members& in, Reply& out);
bool SetModule(Members& in, Reply& out);
bool GetModule(Members& in, Reply& out);
bool DecreaseModule(Members& in, Reply& out);
bool CheckModule(Members& in, Reply& out);

// Block ciphers.
bool TripleDesSetKey(Members& in, Reply& out);
bool TripleDesEncrypt(Members& in, Reply& out);
bool TripleDesDecrypt(Members& in, Reply& out);
bool DesSetKey(Members& in, Reply& out);
bool DesEncrypt(Members& in, Reply& out);
bool DesDecrypt(Members& in, Reply& out);
bool Sm4SetKey(Members& in, Reply& out);
bool Sm4Encrypt(Members& in, Reply& out);
bool Sm4Decrypt(Members& in, Reply& out);

// Auto-run address, client count and clock.
bool SetAutoRunUrl(Members& in, Reply& out);
bool GetAutoRunUrl(Members& in, Reply& out);
bool SetMaxClientCount(Members& in, Reply& out);
bool GetMaxClientCount(Members& in, Reply& out);
bool GetTime(Members& in, Reply& out);
bool GetValidTime(Members& in, Reply& out);
bool SetValidTime(Members& in, Reply& out);
bool CheckValidTime(Members& in, Reply& out);

// Digests and HMACs.
bool Md5(Members& in, Reply& out);
bool SetMd5Key(Members& in, Reply& out);
bool HmacMd5(Members& in, Reply& out);
bool Sha1(Members& in, Reply& out);
bool SetSha1Key(Members& in, Reply& out);
bool HmacSha1(Members& in, Reply& out);

// SM3 and SM2.
bool Sm3(Members& in, Reply& out);
bool Sm2CreateKey(Members& in, Reply& out);
bool Sm2CalcPubKey(Members& in, Reply& out);
bool SetSm2PrivateKey(Members& in, Reply& out);
bool SetSm2PublicKey(Members& in, Reply& out);
bool Sm2Sign(Members& in, Reply& out);
bool Sm2Verify(Members& in, Reply& out);
bool Sm2Encrypt(Members& in, Reply& out);
bool Sm2Decrypt(Members& in, Reply& out);

}  // namespace protocol::commands
