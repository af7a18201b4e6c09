// Any payload gives one well-formed reply, with the software key behind the
// dispatcher: one plugged key in a fresh machine root, both logins held and
// every key set, so that hex decoding, the key's length checks, the
// cryptography and the image writes are all within reach.
//
// A request that ends a login or changes what a login needs puts the key
// back as it was set up, so that the next input finds it the same way.
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <json/reader.h>
#pragma GCC diagnostic pop

#include "fuzz/reply_check.h"
#include "platform/hid_bus.h"
#include "protocol/dispatcher.h"
#include "protocol/key_library.h"
#include "softkey/errors.h"
#include "softkey/factory.h"
#include "softkey/key_store.h"

namespace {

constexpr const char* kKeyId = "fuzz";
constexpr const char* kUserPassword = "user-pw";
constexpr const char* kAdminPassword = "admin-pw";

void Require(bool condition) {
  if (!condition) std::abort();
}

class FuzzKey {
 public:
  FuzzKey() {
    // Memory-backed, so that each image write costs little.
    char root[] = "/dev/shm/dorel-fuzz-XXXXXX";
    Require(mkdtemp(root) != nullptr);
    root_ = root;
    Require(setenv("DOREL_MACHINE_ROOT", root, 1) == 0);

    softkey::FactorySettings settings;
    settings.key_id = kKeyId;
    settings.user_password = kUserPassword;
    settings.admin_password = kAdminPassword;
    settings.password_iterations = 1;
    softkey::KeyState state;
    Require(softkey::MakeFactoryState(settings, state) == softkey::kOk);
    Require(softkey::CreateKey(state) == softkey::kOk);
    Require(platform::hid_bus::Plug(kKeyId) == platform::hid_bus::Status::kOk);

    LogIn();
    Require(key_des_set_key(0, "133457799BBCDFF1") == 0);
    Require(key_3des_set_key(
                0, "0123456789ABCDEFFEDCBA987654321089ABCDEF01234567", 1) == 0);
    Require(key_sm4_set_key(0, "0123456789ABCDEFFEDCBA9876543210") == 0);
    Require(key_set_md5_key(0, "md5-key") == 0);
    Require(key_set_sha1_key(0, "sha1-key") == 0);
    std::array<uint8_t, kKeySm2PrivateKeySize> private_key{};
    std::array<uint8_t, kKeySm2PublicKeySize> public_key{};
    Require(key_sm2_create_key(0, private_key.data(), public_key.data()) == 0);
    Require(softkey::ReadImage(kKeyId, image_) == softkey::kOk);
  }
  ~FuzzKey() {
    key_uninitialize();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // After a request that may have ended a login or changed a password.
  void Restore() {
    Require(softkey::SaveImage(kKeyId, image_) == softkey::kOk);
    key_uninitialize();
    LogIn();
  }

 private:
  static void LogIn() {
    Require(key_user_login(0, kUserPassword) == 0);
    Require(key_admin_login(0, kAdminPassword) == 0);
  }

  std::string root_;
  std::vector<uint8_t> image_;  // as set up, logins held
};

FuzzKey& Key() {
  static FuzzKey key;
  return key;
}

// The commands after which the logins of the set-up may not hold.
bool MayEndALogin(const std::string& name) {
  for (const char* command :
       {"DorelUninitialization", "DorelUserLogin", "DorelAdminLogin",
        "DorelLogoff", "DorelResetPassword", "DorelSetUserPassWordAttempt",
        "DorelSetAdminPassWordAttempt"}) {
    if (name == command) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Key();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  protocol::CommandRequest request(payload);
  const std::string reply = protocol::DispatchRequest(request);
  CheckReply(reply);

  Json::Value root;
  Json::Reader().parse(reply, root);
  if (MayEndALogin(root["FunctionType"].asString())) Key().Restore();
  return 0;
}
