#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "tests/common/machine_root.h"
#include "tests/common/sanitizer_build.h"

namespace {

using namespace platform;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.path().empty()); }
  void TearDown() override { EXPECT_EQ(OpenRegistryKeyCount(), 0u); }

  // Creates the key and writes one value into it.
  void Write(LPCWSTR key_path, LPCWSTR name, DWORD type,
             const std::string& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type,
                             reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The value's data, or the error code as text.
  std::string Read(LPCWSTR key_path, LPCWSTR name, DWORD* type = nullptr) {
    HKEY key = nullptr;
    LSTATUS status =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE, &key);
    if (status != ERROR_SUCCESS) return "error " + std::to_string(status);
    DWORD size = 0;
    status = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    std::string data(size, '\0');
    if (status == ERROR_SUCCESS) {
      status = RegQueryValueExW(key, name, nullptr, type,
                                reinterpret_cast<BYTE*>(&data[0]), &size);
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? data : "error " + std::to_string(status);
  }

  std::string Hive() const {
    return root_.path() + "/registry/HKEY_LOCAL_MACHINE";
  }

  test_support::TemporaryMachineRoot root_;
};

TEST_F(Registry, NamesCompareWithoutCaseAndMayHoldAnyCharacter) {
  Write(u"SYSTEM\\Select", u"Current", REG_DWORD, std::string("\x0C\0\0\0", 4));
  const std::u16string long_name(300, u'\\');
  const std::u16string longer_name = long_name + u"x";
  struct Case {
    const char16_t* name;
    std::string data;
  } values[] = {
      {u"C:\\Apps\\svc.exe", "backslashes"},
      {u"/usr/lib/dorel/service", "slashes"},
      {u"..", "dots"},
      {u"%5C", "looks escaped"},
      {u"a:*:b?\"<>|\n", "punctuation"},
      {u"\u00e9t\u00e9", "accented"},
      {u"", "default"},
      {long_name.c_str(), "long"},
      {longer_name.c_str(), "longer"},
  };
  for (const Case& value : values) {
    Write(u"Software\\List", value.name, REG_SZ, value.data);
  }
  for (const Case& value : values) {
    EXPECT_EQ(Read(u"SOFTWARE\\list", value.name), value.data);
  }
  DWORD type = 0;
  EXPECT_EQ(Read(u"system\\SELECT", u"CURRENT", &type),
            std::string("\x0C\0\0\0", 4));
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(Read(u"Software\\List", u"\u00c9T\u00c9"), "accented");
  EXPECT_EQ(Read(u"Software\\List", nullptr), "default");
  EXPECT_EQ(Read(u"Software\\List", u"C:/Apps/svc.exe"), "error 2");
  EXPECT_EQ(Read(u"Software\\List\\..", u".."), "error 2");
  EXPECT_EQ(Read(u"Software", u"List"), "error 2");

  // Written again under another case: one value, the new data.
  Write(u"SOFTWARE\\LIST", u"c:\\apps\\SVC.EXE", REG_SZ, "again");
  EXPECT_EQ(Read(u"Software\\List", u"C:\\Apps\\svc.exe"), "again");
}

TEST_F(Registry, CreatesMissingParentsAndNothingElse) {
  // The root opens before anything is in the hive, and keys grow from it.
  HKEY root = nullptr;
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS, &root),
      ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, u"Software", 0, nullptr, 0, KEY_READ, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  RegCloseKey(root);
  DWORD disposition = 0;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\ControlSet001\\A\\B", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"system\\controlset001\\a", 0,
                            nullptr, 0, KEY_READ, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // A key opened from another key.
  HKEY child = nullptr;
  EXPECT_EQ(RegOpenKeyExW(key, u"b", 0, KEY_READ, &child), ERROR_SUCCESS);
  RegCloseKey(child);
  RegCloseKey(key);

  struct Case {
    const char16_t* path;
    LSTATUS status;
  } opens[] = {
      {u"SYSTEM", ERROR_SUCCESS},
      {u"SYSTEM\\ControlSet001\\A\\B", ERROR_SUCCESS},
      {u"SYSTEM\\Select", ERROR_FILE_NOT_FOUND},
      {u"SYSTEM\\ControlSet001\\A\\B\\C", ERROR_FILE_NOT_FOUND},
      {u"SYSTEM\\\\ControlSet001", ERROR_INVALID_PARAMETER},
      {u"\\SYSTEM", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : opens) {
    SCOPED_TRACE(std::string(
        c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.path, 0, KEY_READ, &key),
              c.status);
    if (c.status == ERROR_SUCCESS) {
      RegCloseKey(key);
    } else {
      EXPECT_EQ(key, nullptr);
    }
  }
}

TEST_F(Registry, QueriesTheSizeAndRefusesASmallBuffer) {
  Write(u"K", u"Text", REG_SZ, std::string("abc\0", 4));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"K", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0, size = 1;
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, REG_SZ);

  char buffer[8];
  struct Case {
    DWORD room;
    LSTATUS status;
  } cases[] = {{0, ERROR_MORE_DATA},
               {3, ERROR_MORE_DATA},
               {4, ERROR_SUCCESS},
               {8, ERROR_SUCCESS}};
  for (const Case& c : cases) {
    std::memset(buffer, '#', sizeof buffer);
    size = c.room;
    EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(buffer), &size),
              c.status);
    EXPECT_EQ(size, 4u);
    const std::string expected =
        c.status == ERROR_SUCCESS ? std::string("abc\0####", 8) : "########";
    EXPECT_EQ(std::string(buffer, 8), expected);
  }
  size = 8;
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(buffer), nullptr),
            ERROR_INVALID_PARAMETER);
  // A read-only handle cannot write.
  EXPECT_EQ(RegSetValueExW(key, u"Text", 0, REG_SZ, nullptr, 0),
            ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

TEST_F(Registry, ADamagedValueIsAnErrorAndAWriteRepairsIt) {
  Write(u"Damaged", u"Item", REG_BINARY, "data");
  const std::string file = Hive() + "/kDAMAGED/vITEM";
  std::string good;
  {
    std::ifstream in(file, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(good.size(), 20u);
  std::string huge_name = good;
  huge_name[8] = '\xFF';
  std::string huge_data = good;
  huge_data[huge_data.size() - 5] = '\x7F';
  const std::string damages[] = {
      "",         good.substr(0, 3),       good.substr(0, good.size() - 1),
      good + "x", "XRV1" + good.substr(4), huge_name,
      huge_data,
  };
  for (const std::string& damage : damages) {
    ASSERT_EQ(ReplaceFile(file, damage.data(), damage.size()), FileWrite::kOk);
    EXPECT_EQ(Read(u"Damaged", u"Item"), "error 1015");
  }
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
  EXPECT_EQ(Read(u"Damaged", u"Item"), "error 1015");
  ASSERT_EQ(rmdir(file.c_str()), 0);
  // Nothing would ever write into it: the read must not wait.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(Read(u"Damaged", u"Item"), "error 1015");
  ASSERT_EQ(unlink(file.c_str()), 0);
  // A link is not followed, and a socket cannot be opened.
  ASSERT_EQ(symlink((Hive() + "/kDAMAGED/vOTHER").c_str(), file.c_str()), 0);
  EXPECT_EQ(Read(u"Damaged", u"Item"), "error 1015");
  ASSERT_EQ(unlink(file.c_str()), 0);
  {
    const FileDescriptor socket_fd(socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(file.size(), sizeof address.sun_path);
    file.copy(address.sun_path, file.size());
    ASSERT_EQ(bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address),
                   sizeof address),
              0);
    EXPECT_EQ(Read(u"Damaged", u"Item"), "error 1015");
    ASSERT_EQ(unlink(file.c_str()), 0);
  }

  // A key that is no directory.
  ASSERT_EQ(ReplaceFile(Hive() + "/kBROKEN", "junk", 4), FileWrite::kOk);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Broken", 0, KEY_READ, &key),
            ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Broken\\Below", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_REGISTRY_CORRUPT);

  ASSERT_EQ(ReplaceFile(file, "junk", 4), FileWrite::kOk);
  Write(u"Damaged", u"Item", REG_BINARY, "fresh");
  EXPECT_EQ(Read(u"Damaged", u"Item"), "fresh");
}

TEST_F(Registry, AHugeValueFileIsAnErrorNotACrash) {
  if (test_support::kHasShadowMemory) GTEST_SKIP() << "sanitizer build";
  // Sparse files, cheap on disk, far larger than the reader may hold.
  Write(u"Huge", u"Padded", REG_BINARY, "ab");
  const std::string padded = Hive() + "/kHUGE/vPADDED";
  ASSERT_EQ(truncate(padded.c_str(), off_t{2} << 30), 0);
  Write(u"Huge", u"Large", REG_BINARY, "");
  const std::string large = Hive() + "/kHUGE/vLARGE";
  const uint32_t data_size = 0xFFFFFFF0u;
  {
    std::fstream file(large, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(-4, std::ios::end);
    for (int shift = 0; shift < 32; shift += 8) {
      file.put(static_cast<char>(data_size >> shift));
    }
    ASSERT_TRUE(file.good());
  }
  struct stat info;
  ASSERT_EQ(stat(large.c_str(), &info), 0);
  ASSERT_EQ(truncate(large.c_str(), info.st_size + data_size), 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{1 << 30, 1 << 30};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
    // An exception would be a crash to a caller of these functions.
    const auto gives = [this](LPCWSTR name, const char* expected) {
      try {
        return Read(u"Huge", name) == expected;
      } catch (...) {
        return false;
      }
    };
    _exit((gives(u"Padded", "error 1015") ? 0 : 1) |
          (gives(u"Large", "error 8") ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bit 0: padded, bit 1: large";
}

TEST_F(Registry, AReaderSeesTheOldValueOrTheNew) {
  const std::string small = "1";
  const std::string large(5000, '2');
  Write(u"Busy", u"Value", REG_BINARY, small);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      Write(u"Busy", u"Value", REG_BINARY, i % 2 ? small : large);
    }
    done = true;
  });
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Busy", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  while (!done) {
    std::string seen(8192, '\0');
    DWORD size = 8192;
    ASSERT_EQ(RegQueryValueExW(key, u"Value", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&seen[0]), &size),
              ERROR_SUCCESS);
    seen.resize(size);
    if (seen != small && seen != large) {
      ADD_FAILURE() << seen.substr(0, 40);
      break;
    }
  }
  writer.join();
  RegCloseKey(key);
}

TEST_F(Registry, OnlyRootChangesTheHive) {
  Write(u"SYSTEM\\Select", u"Current", REG_DWORD, std::string("\1\0\0\0", 4));
  HKEY writable = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Select", 0,
                          KEY_ALL_ACCESS, &writable),
            ERROR_SUCCESS);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    const BYTE data[4] = {2, 0, 0, 0};
    HKEY key = nullptr;
    const LSTATUS results[] = {
        RegSetValueExW(writable, u"Current", 0, REG_DWORD, data, 4),
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\New", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr),
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Select", 0, nullptr, 0,
                        KEY_READ, nullptr, &key, nullptr),
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Select", 0, KEY_WRITE,
                      &key),
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SYSTEM"),
    };
    int failures = 0;
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) {
      if (results[i] != ERROR_ACCESS_DENIED) failures |= 1 << i;
    }
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bit i: call i did not give 5";
  RegCloseKey(writable);
  EXPECT_EQ(Read(u"SYSTEM\\Select", u"Current"), std::string("\1\0\0\0", 4));
  EXPECT_EQ(Read(u"SYSTEM\\New", u""), "error 2");
}

TEST_F(Registry, DeletesATreeWhole) {
  Write(u"SYSTEM\\ControlSet001\\Services\\Svc\\Sub", u"V", REG_SZ, "x");
  Write(u"SYSTEM\\ControlSet001\\Services\\Other", u"V", REG_SZ, "y");
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                           u"system\\controlset001\\services\\SVC"),
            ERROR_SUCCESS);
  EXPECT_EQ(Read(u"SYSTEM\\ControlSet001\\Services\\Svc", u"V"), "error 2");
  EXPECT_EQ(Read(u"SYSTEM\\ControlSet001\\Services\\Other", u"V"), "y");
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                           u"SYSTEM\\ControlSet001\\Services\\Svc"),
            ERROR_FILE_NOT_FOUND);

  // What a deletion that crashed in an earlier process of this id left
  // behind, for more deletions than this process has made.
  const std::string services = Hive() + "/kSYSTEM/kCONTROLSET001/kSERVICES";
  for (int i = 0; i < 16; ++i) {
    const std::string left = services + "/.deleted-" +
                             std::to_string(getpid()) + "-" + std::to_string(i);
    ASSERT_EQ(mkdir(left.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((left + "/kSUB").c_str(), 0700), 0);
  }
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                           u"SYSTEM\\ControlSet001\\Services\\Other"),
            ERROR_SUCCESS);
  EXPECT_EQ(Read(u"SYSTEM\\ControlSet001\\Services\\Other", u"V"), "error 2");
}

}  // namespace
