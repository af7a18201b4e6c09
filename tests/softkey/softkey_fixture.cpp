#include "tests/softkey/softkey_fixture.h"

#include "platform/hid_bus.h"
#include "protocol/key_library.h"
#include "softkey/errors.h"
#include "softkey/key_store.h"

namespace softkey::testing {
void SoftkeyTest::SetUp() {
  root_ = std::make_unique<test_support::TemporaryMachineRoot>();
  ASSERT_FALSE(root_->path().empty());
}

void SoftkeyTest::TearDown() {
  key_uninitialize();
  root_.reset();
}

FactorySettings SoftkeyTest::Settings(const std::string& key_id) {
  FactorySettings settings;
  settings.key_id = key_id;
  settings.user_password = kUserPassword;
  settings.admin_password = kAdminPassword;
  settings.user_attempts = 3;
  settings.admin_attempts = 3;
  settings.password_iterations = 1;
  return settings;
}

void SoftkeyTest::AddKey(const FactorySettings& settings, bool plug) {
  KeyState state;
  ASSERT_EQ(MakeFactoryState(settings, state), kOk);
  ASSERT_EQ(CreateKey(state), kOk);
  if (plug) Plug(settings.key_id);
}

void SoftkeyTest::Plug(const std::string& key_id) {
  KeyState state = Load(key_id);
  ASSERT_EQ(platform::hid_bus::Plug(key_id, state.vendor, state.product),
            platform::hid_bus::Status::kOk);
}

void SoftkeyTest::Pull(const std::string& key_id) {
  ASSERT_EQ(platform::hid_bus::Pull(key_id), platform::hid_bus::Status::kOk);
}

KeyState SoftkeyTest::Load(const std::string& key_id) {
  KeyState state;
  EXPECT_EQ(LoadKey(key_id, state), kOk) << key_id;
  return state;
}

}  // namespace softkey::testing
