// A fresh machine root per test, and keys made in it quickly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "softkey/factory.h"
#include "softkey/key_state.h"
#include "tests/common/machine_root.h"

namespace softkey::testing {

constexpr const char* kUserPassword = "user-pw";
constexpr const char* kAdminPassword = "admin-pw";

class SoftkeyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Factory settings of the tests: known passwords, three attempts and a
  // single hash iteration, so that logins cost nothing.
  static FactorySettings Settings(const std::string& key_id);

  // Creates the key and, when asked, plugs it.
  void AddKey(const FactorySettings& settings, bool plug = true);
  void AddKey(const std::string& key_id, bool plug = true) {
    AddKey(Settings(key_id), plug);
  }

  void Plug(const std::string& key_id);
  void Pull(const std::string& key_id);
  KeyState Load(const std::string& key_id);

  const std::string& root() const { return root_->path(); }

 private:
  std::unique_ptr<test_support::TemporaryMachineRoot> root_;
};

}  // namespace softkey::testing
