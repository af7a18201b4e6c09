// The firewall entry and the control set it goes to, against the registry
// hive of a fresh machine root.
#include "service/firewall.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/common/machine_root.h"
#include "tests/service/registry_view.h"

namespace service_test {
namespace {

using platform::DWORD;

const std::u16string kShortPath = u"C:\\Apps\\svc.exe";

class FirewallTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.path().empty()); }

  test_support::TemporaryMachineRoot root_;
};

TEST_F(FirewallTest, ControlSetIsTheLowByteOfCurrent) {
  const struct {
    uint32_t stored;
    DWORD read;
  } cases[] = {{1, 1}, {12, 12}, {255, 255}, {0x10C, 12}, {0x12345601, 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SetCurrentControlSet(c.stored));
    DWORD number = 999;
    EXPECT_TRUE(service::ReadCurrentControlSet(number)) << c.stored;
    EXPECT_EQ(number, c.read) << c.stored;
  }
}

TEST_F(FirewallTest, EntryGoesToTheListOfTheCurrentControlSet) {
  for (const unsigned set : {1u, 12u}) {
    ASSERT_TRUE(SetCurrentControlSet(set));
    ASSERT_FALSE(KeyExists(ListKey(set)));
    ASSERT_TRUE(service::AuthorizeInFirewall(kShortPath.c_str()));
    // The list key is made with every key above it.
    const auto entry = ReadValue(ListKey(set), kShortPath);
    ASSERT_TRUE(entry) << set;
    EXPECT_EQ(entry->type, platform::REG_SZ);
    EXPECT_EQ(entry->data, EntryData(kShortPath));
    EXPECT_EQ(entry->data.size(), 82u);  // 40 characters and a terminator
  }
  EXPECT_EQ(platform::OpenRegistryKeyCount(), 0u);
}

TEST_F(FirewallTest, WritingAgainChangesNothing) {
  ASSERT_TRUE(SetCurrentControlSet(1));
  ASSERT_TRUE(service::AuthorizeInFirewall(kShortPath.c_str()));
  ASSERT_TRUE(service::AuthorizeInFirewall(kShortPath.c_str()));
  const auto entry = ReadValue(ListKey(1), kShortPath);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->data, EntryData(kShortPath));
}

TEST_F(FirewallTest, WithoutCurrentNothingIsOpenedOrCreated) {
  // Neither SYSTEM\Select nor its value: then the key without the value,
  // and a value without a single byte.
  const auto attempt = [] {
    DWORD number = 77;
    EXPECT_FALSE(service::ReadCurrentControlSet(number));
    EXPECT_EQ(number, 77u);
    EXPECT_FALSE(service::AuthorizeInFirewall(kShortPath.c_str()));
    EXPECT_FALSE(KeyExists(ListKey(0)));
    EXPECT_FALSE(KeyExists(ListKey(1)));
    EXPECT_EQ(platform::OpenRegistryKeyCount(), 0u);
  };
  attempt();
  ASSERT_TRUE(WriteValue(u"SYSTEM\\Select", u"Other", platform::REG_DWORD,
                         {1, 0, 0, 0}));
  attempt();
  ASSERT_TRUE(
      WriteValue(u"SYSTEM\\Select", u"Current", platform::REG_DWORD, {}));
  attempt();
}

TEST_F(FirewallTest, PathUpTo234CharactersFitsAndLongerIsRefused) {
  ASSERT_TRUE(SetCurrentControlSet(1));
  const std::u16string prefix = u"/opt/";
  const std::u16string fits =
      prefix +
      std::u16string(service::kMaxFirewallPathLength - prefix.size(), u'a');
  ASSERT_EQ(fits.size(), 234u);
  ASSERT_TRUE(service::AuthorizeInFirewall(fits.c_str()));
  const auto entry = ReadValue(ListKey(1), fits);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->data, EntryData(fits));
  EXPECT_EQ(entry->data.size(), 260u * 2);  // 259 characters, a terminator

  // A cut entry would name another program: nothing is written.
  const std::u16string tooLong = fits + u"b";
  EXPECT_FALSE(service::AuthorizeInFirewall(tooLong.c_str()));
  EXPECT_FALSE(ReadValue(ListKey(1), tooLong));
  EXPECT_EQ(platform::OpenRegistryKeyCount(), 0u);
}

}  // namespace
}  // namespace service_test
