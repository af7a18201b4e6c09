// The virtual HID bus: entry names, order, plug and pull.
#include "platform/hid_bus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/softkey/softkey_fixture.h"

namespace softkey::testing {
namespace {

namespace bus = platform::hid_bus;

using HidBusTest = SoftkeyTest;

TEST(HidBusNames, DevicePathNamesTheNumbersAndRoundTripsThroughItsEntry) {
  const std::string path = bus::DevicePath(0xD0E1, 0xA001, "key-1");
  EXPECT_EQ(path,
            "\\\\?\\HID#VID_D0E1&PID_A001#key-1#"
            "{4d1e55b2-f16f-11cf-88cb-001111000030}");
  const std::string name = bus::EntryName(path);
  EXPECT_EQ(name.find('/'), std::string::npos);
  bus::Device device;
  ASSERT_TRUE(bus::ParseEntryName(name, device));
  EXPECT_EQ(device.device_path, path);
  EXPECT_EQ(device.key_id, "key-1");
  EXPECT_EQ(device.vendor, 0xD0E1);
  EXPECT_EQ(device.product, 0xA001);
}

TEST(HidBusNames, RefusesNamesThatAreNoCanonicalDevicePath) {
  const std::string good = bus::EntryName(bus::DevicePath(1, 2, "k"));
  const std::string cases[] = {
      "",
      ".plug-k-12",
      "k.key",
      bus::EntryName("\\\\?\\HID#VID_D0E1&PID_A001#k#{other}"),
      bus::EntryName("\\\\?\\USB#VID_D0E1&PID_A001#k#" +
                     std::string(bus::kHidInterfaceClass)),
      bus::EntryName(bus::DevicePath(1, 2, "bad.id")),
      bus::EntryName(bus::DevicePath(1, 2, "")),
      bus::EntryName(bus::DevicePath(1, 2, std::string(33, 'k'))),
      // Lower-case escapes and an unescaped "%" are not canonical.
      "%5c" + good.substr(3),
      good + "%",
      good + "%4",
  };
  for (const std::string& name : cases) {
    bus::Device device;
    EXPECT_FALSE(bus::ParseEntryName(name, device)) << name;
  }
}

TEST(HidBusNames, KeyIds) {
  EXPECT_TRUE(bus::IsValidKeyId("A-z_09"));
  EXPECT_TRUE(bus::IsValidKeyId(std::string(32, 'k')));
  for (const char* id : {"", "a.b", "a/b", "a b", "a&b", "..", "\xC3\xA4"}) {
    EXPECT_FALSE(bus::IsValidKeyId(id)) << id;
  }
  EXPECT_FALSE(bus::IsValidKeyId(std::string(33, 'k')));
}

TEST_F(HidBusTest, ListsPluggedDevicesByKeyIdAndSkipsForeignFiles) {
  std::vector<bus::Device> devices;
  EXPECT_EQ(bus::List(devices), bus::Status::kOk);  // no bus directory yet
  EXPECT_TRUE(devices.empty());

  for (const char* id : {"m", "b", "z", "a"}) {
    ASSERT_EQ(bus::Plug(id), bus::Status::kOk);
  }
  std::ofstream(bus::BusDirectory() + "/stray-file") << "x";
  ASSERT_EQ(bus::List(devices), bus::Status::kOk);
  std::vector<std::string> ids;
  for (const bus::Device& device : devices) ids.push_back(device.key_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "m", "z"}));
}

TEST_F(HidBusTest, PlugAndPullAreRefusedTwice) {
  EXPECT_EQ(bus::Plug("k"), bus::Status::kOk);
  EXPECT_EQ(bus::Plug("k"), bus::Status::kAlreadyPlugged);
  EXPECT_EQ(bus::Plug("k", 0x1234, 0x5678), bus::Status::kAlreadyPlugged);
  EXPECT_EQ(bus::Pull("k"), bus::Status::kOk);
  EXPECT_EQ(bus::Pull("k"), bus::Status::kNotPlugged);
  EXPECT_EQ(bus::Plug("no/slash"), bus::Status::kInvalid);
}

TEST_F(HidBusTest, EveryPluggingHasItsOwnSerialAndPrivateFiles) {
  std::vector<bus::Device> devices;
  uint64_t first = 0;
  uint64_t second = 0;
  ASSERT_EQ(bus::Plug("k"), bus::Status::kOk);
  ASSERT_EQ(bus::List(devices), bus::Status::kOk);
  ASSERT_EQ(devices.size(), 1u);
  ASSERT_EQ(bus::ReadPlugSerial(devices[0], first), bus::Status::kOk);

  struct stat info;
  ASSERT_EQ(stat(bus::BusDirectory().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(
      stat((bus::BusDirectory() + "/" + devices[0].entry_name).c_str(), &info),
      0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_EQ(bus::Pull("k"), bus::Status::kOk);
  EXPECT_EQ(bus::ReadPlugSerial(devices[0], first), bus::Status::kNotPlugged);
  ASSERT_EQ(bus::Plug("k"), bus::Status::kOk);
  ASSERT_EQ(bus::ReadPlugSerial(devices[0], second), bus::Status::kOk);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace softkey::testing
