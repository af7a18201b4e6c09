// Finding keys, key information, the data area, modules, auto-run text,
// client count and clock through the C operations.
#include <gtest/gtest.h>
#include <time.h>

#include <cstring>
#include <string>

#include "protocol/key_library.h"
#include "softkey/errors.h"
#include "tests/softkey/softkey_fixture.h"

namespace softkey::testing {
namespace {

class KeyOpsTest : public SoftkeyTest {
 protected:
  void SetUp() override {
    SoftkeyTest::SetUp();
    FactorySettings settings = Settings("k");
    settings.hid = 0x80000001;
    settings.autorun = "http://factory.example/";
    AddKey(settings);
    ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
  }
};

TEST_F(KeyOpsTest, IndexesFollowTheKeyIdsOfThePluggedKeys) {
  FactorySettings foreign = Settings("0-foreign");
  foreign.vendor = 0x1234;
  AddKey(foreign);  // plugged, but not with the software key's numbers
  FactorySettings first = Settings("a");
  first.hid = 7;
  AddKey(first);
  AddKey("z", /*plug=*/false);

  int32_t count = -1;
  ASSERT_EQ(key_find(&count), kOk);
  EXPECT_EQ(count, 2);
  uint32_t hid = 0;
  ASSERT_EQ(key_get_hid(0, &hid), kOk);
  EXPECT_EQ(hid, 7u);  // "a" sorts before "k"
  ASSERT_EQ(key_get_hid(1, &hid), kOk);
  EXPECT_EQ(hid, 0x80000001u);
  for (int32_t index : {-1, 2, 1000}) {
    EXPECT_EQ(key_get_hid(index, &hid), kErrNoSuchKey) << index;
  }
  Pull("a");
  ASSERT_EQ(key_find(&count), kOk);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(key_get_hid(0, &hid), kOk);
  EXPECT_EQ(hid, 0x80000001u);
  EXPECT_EQ(key_find(nullptr), kErrNullArgument);
}

TEST_F(KeyOpsTest, InformationAndNames) {
  uint32_t type = 0;
  uint8_t level = 0;
  char firmware[kKeyFirmwareTextSize];
  ASSERT_EQ(key_get_type(0, &type), kOk);
  ASSERT_EQ(key_get_level(0, &level), kOk);
  ASSERT_EQ(key_get_firmware_version(0, firmware), kOk);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(level, 1);
  EXPECT_STREQ(firmware, "1.0.0");

  // UTF-16 in, UTF-8 out; the limit counts the bytes that come out.
  char name[kKeyProductNameTextSize];
  ASSERT_EQ(key_set_product_name(0, u"Schl\u00fcssel 16 By"), kOk);
  ASSERT_EQ(key_get_product_name(0, name), kOk);
  EXPECT_STREQ(name, "Schl\xC3\xBCssel 16 By");
  EXPECT_EQ(key_set_product_name(0, u"Schl\u00fcssel 17 Byt"), kErrTextTooLong);
  for (const char16_t* stray :
       {u"\xD800 lone", u"lone \xDC00", u"end \xD800"}) {
    EXPECT_EQ(key_set_product_name(0, stray), kErrBadText);
  }
  ASSERT_EQ(key_set_product_name(0, u"pair \U0001F511"), kOk);
  ASSERT_EQ(key_get_product_name(0, name), kOk);
  EXPECT_STREQ(name, "pair \xF0\x9F\x94\x91");
  char16_t unterminated[kKeyProductNameUnits + 8];
  std::fill(std::begin(unterminated), std::end(unterminated), u'x');
  EXPECT_EQ(key_set_product_name(0, unterminated), kErrTextTooLong);
  ASSERT_EQ(key_set_product_name(0, u""), kOk);
  ASSERT_EQ(key_get_product_name(0, name), kOk);
  EXPECT_STREQ(name, "");

  char soft_id[kKeySoftIdTextSize];
  ASSERT_EQ(key_set_soft_id(0, "8 bytes!"), kOk);
  ASSERT_EQ(key_get_soft_id(0, soft_id), kOk);
  EXPECT_STREQ(soft_id, "8 bytes!");
  EXPECT_EQ(key_set_soft_id(0, "9 bytes!!"), kErrTextTooLong);

  for (int32_t led : {0, 1, 2}) EXPECT_EQ(key_set_led(0, led), kOk);
  for (int32_t led : {-1, 3, 300}) EXPECT_EQ(key_set_led(0, led), kErrBadLed);
}

TEST_F(KeyOpsTest, DataAreaReadsAndWritesWithinItsBounds) {
  char out[kKeyDataAreaSize];
  std::memset(out, 'x', sizeof out);
  // A text is written with its terminator at the most.
  EXPECT_EQ(key_write_data(0, 10, 5, "abc"), kErrLengthBeyondText);
  ASSERT_EQ(key_write_data(0, 10, 4, "abc"), kOk);
  ASSERT_EQ(key_read_data(0, 9, 10, out), kOk);
  EXPECT_EQ(std::string(out, 10), std::string("\0abc\0\0\0\0\0\0", 10));
  EXPECT_EQ(out[10], 'x');  // nothing past the length

  const std::string full(kDataAreaSize, 'f');
  ASSERT_EQ(key_write_data(0, 0, kDataAreaSize, full.c_str()), kOk);
  ASSERT_EQ(key_read_data(0, 0, kKeyDataAreaSize, out), kOk);
  EXPECT_EQ(std::string(out, kKeyDataAreaSize), full);
  EXPECT_EQ(key_read_data(0, kDataAreaSize, 0, out), kOk);

  const struct {
    int32_t address;
    int32_t length;
    uint32_t expected;
  } cases[] = {
      {0, -1, kErrNegativeLength},
      {0, kKeyDataAreaSize + 1, kErrLengthTooLarge},
      {-1, 4, kErrOutsideDataArea},
      {kDataAreaSize - 3, 4, kErrOutsideDataArea},
      {kDataAreaSize + 1, 0, kErrOutsideDataArea},
      {0x7FFFFFFF, 4096, kErrOutsideDataArea},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.address) + ", " + std::to_string(c.length));
    EXPECT_EQ(key_read_data(0, c.address, c.length, out), c.expected);
    EXPECT_EQ(key_write_data(0, c.address, c.length, "x"), c.expected);
  }
}

TEST_F(KeyOpsTest, RandomCellsComeFromTheGenerator) {
  uint32_t a[4] = {}, b[4] = {};
  ASSERT_EQ(key_random(0, &a[0], &a[1], &a[2], &a[3]), kOk);
  ASSERT_EQ(key_random(0, &b[0], &b[1], &b[2], &b[3]), kOk);
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  EXPECT_EQ(key_random(0, &a[0], nullptr, &a[2], &a[3]), kErrNullArgument);
}

TEST_F(KeyOpsTest, ModulesDecreaseOnlyInTheirModeAndDownToZero) {
  int32_t value = -1, is_zero = -1, can_decrease = -1;
  ASSERT_EQ(key_check_module(0, 3, &is_zero, &can_decrease), kOk);
  EXPECT_EQ(is_zero, 1);
  EXPECT_EQ(can_decrease, 0);

  ASSERT_EQ(key_set_module(0, 3, 2, kModuleDecreasable), kOk);
  ASSERT_EQ(key_check_module(0, 3, &is_zero, &can_decrease), kOk);
  EXPECT_EQ(is_zero, 0);
  EXPECT_EQ(can_decrease, 1);
  EXPECT_EQ(key_decrease_module(0, 3), kOk);
  EXPECT_EQ(key_decrease_module(0, 3), kOk);
  EXPECT_EQ(key_decrease_module(0, 3), kErrModuleZero);
  ASSERT_EQ(key_get_module(0, 3, &value), kOk);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(key_check_module(0, 3, &is_zero, &can_decrease), kOk);
  EXPECT_EQ(is_zero, 1);
  EXPECT_EQ(can_decrease, 0);

  ASSERT_EQ(key_set_module(0, 63, 5, kModuleFixed), kOk);
  EXPECT_EQ(key_decrease_module(0, 63), kErrModuleNotDecreasable);
  ASSERT_EQ(key_check_module(0, 63, &is_zero, &can_decrease), kOk);
  EXPECT_EQ(can_decrease, 0);

  EXPECT_EQ(key_set_module(0, 64, 1, 1), kErrBadModuleIndex);
  EXPECT_EQ(key_get_module(0, -1, &value), kErrBadModuleIndex);
  EXPECT_EQ(key_set_module(0, 0, -1, 1), kErrBadModuleValue);
  EXPECT_EQ(key_set_module(0, 0, 1, 2), kErrBadModuleMode);
}

TEST_F(KeyOpsTest, AutorunTextSetThroughTheProtocolOpensAsAnAddress) {
  char text[kKeyAutorunTextSize];
  char url[kKeyAutorunUrlSize];
  int32_t mode = -1;
  ASSERT_EQ(key_read_autorun(0, &mode, text), kOk);
  EXPECT_STREQ(text, "http://factory.example/");

  const std::string longest(511, 'u');
  ASSERT_EQ(key_set_autorun_url(0, longest.c_str()), kOk);
  ASSERT_EQ(key_get_autorun_url(0, url), kOk);
  EXPECT_EQ(url, longest);
  ASSERT_EQ(key_read_autorun(0, &mode, text), kOk);
  EXPECT_EQ(text, longest);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(key_set_autorun_url(0, std::string(512, 'u').c_str()),
            kErrTextTooLong);
}

TEST_F(KeyOpsTest, ClientCount) {
  uint32_t count = 1;
  ASSERT_EQ(key_get_max_clients(0, &count), kOk);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(key_set_max_clients(0, 65535), kOk);
  ASSERT_EQ(key_get_max_clients(0, &count), kOk);
  EXPECT_EQ(count, 65535u);
  EXPECT_EQ(key_set_max_clients(0, 65536), kErrBadClientCount);
  EXPECT_EQ(key_set_max_clients(0, -1), kErrBadClientCount);
}

TEST_F(KeyOpsTest, ClockIsTheMachinesLocalTime) {
  uint8_t clock[kKeyClockAreaSize] = {0, 0, 0, 0, 0, 0, 0xEE};
  const time_t before = time(nullptr);
  ASSERT_EQ(key_get_time(0, clock), kOk);
  struct tm local;
  localtime_r(&before, &local);
  EXPECT_EQ(clock[0], local.tm_year - 100);
  EXPECT_EQ(clock[1], local.tm_mon + 1);
  EXPECT_EQ(clock[6], 0xEE);  // the seventh byte is not written
}

TEST_F(KeyOpsTest, ValidTimeIsCheckedAgainstNow) {
  uint8_t clock[kKeyClockAreaSize] = {};
  int32_t verdict = -1;
  ASSERT_EQ(key_get_valid_time(0, clock), kOk);
  EXPECT_EQ(std::string(clock, clock + 6),
            std::string("\x63\x0C\x1F\x17\x3B\x3B"));  // 2099-12-31 23:59:59
  ASSERT_EQ(key_check_valid_time(0, &verdict), kOk);
  EXPECT_EQ(verdict, 1);

  const uint8_t past[6] = {1, 1, 1, 0, 0, 0};
  ASSERT_EQ(key_set_valid_time(0, past), kOk);
  ASSERT_EQ(key_check_valid_time(0, &verdict), kOk);
  EXPECT_EQ(verdict, 0);

  // A valid time a year ahead.
  uint8_t now[kKeyClockAreaSize];
  ASSERT_EQ(key_get_time(0, now), kOk);
  now[0] = static_cast<uint8_t>(now[0] + 1);  // a year ahead
  if (now[1] == 2 && now[2] == 29) now[2] = 28;
  ASSERT_EQ(key_set_valid_time(0, now), kOk);
  ASSERT_EQ(key_check_valid_time(0, &verdict), kOk);
  EXPECT_EQ(verdict, 1);

  const uint8_t wrong[][6] = {
      {24, 0, 1, 0, 0, 0},  {24, 13, 1, 0, 0, 0}, {24, 1, 0, 0, 0, 0},
      {23, 2, 29, 0, 0, 0}, {24, 4, 31, 0, 0, 0}, {24, 1, 1, 24, 0, 0},
      {24, 1, 1, 0, 60, 0}, {24, 1, 1, 0, 0, 60}, {100, 2, 29, 0, 0, 0},
  };
  for (const auto& record : wrong) {
    EXPECT_EQ(key_set_valid_time(0, record), kErrBadClock)
        << int(record[0]) << "-" << int(record[1]) << "-" << int(record[2]);
  }
  const uint8_t leap[6] = {24, 2, 29, 23, 59, 59};
  EXPECT_EQ(key_set_valid_time(0, leap), kOk);
}

}  // namespace
}  // namespace softkey::testing
