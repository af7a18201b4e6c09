// Key images: what survives, what a damaged image gives, and that a writer
// killed at any moment leaves every image whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#include "protocol/key_library.h"
#include "softkey/errors.h"
#include "softkey/image_format.h"
#include "softkey/key_store.h"
#include "tests/softkey/softkey_fixture.h"

namespace softkey::testing {
namespace {

using StorageTest = SoftkeyTest;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_ino;
}

TEST_F(StorageTest, ChangesPersistInTheImageAndSurviveReplugging) {
  AddKey("k");
  ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
  ASSERT_EQ(key_write_data(0, 100, 5, "hello"), kOk);
  ASSERT_EQ(key_set_module(0, 7, 42, 1), kOk);
  ASSERT_EQ(key_set_soft_id(0, "SOFT-ID"), kOk);
  ASSERT_EQ(key_sm4_set_key(0, "0123456789abcdeffedcba9876543210"), kOk);
  Pull("k");
  ASSERT_EQ(key_uninitialize(), kOk);
  Plug("k");

  const KeyState state = Load("k");
  EXPECT_EQ(std::string(state.data.begin() + 100, state.data.begin() + 105),
            "hello");
  EXPECT_EQ(state.modules[7].value, 42);
  EXPECT_EQ(state.soft_id, "SOFT-ID");
  EXPECT_EQ(state.sm4_key.size(), 16u);
  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
  char out[kKeyDataAreaSize] = {};
  ASSERT_EQ(key_read_data(0, 100, 5, out), kOk);
  EXPECT_STREQ(out, "hello");
}

TEST_F(StorageTest, ImagesArePrivateAndHoldNoPasswordInTheClear) {
  FactorySettings settings = Settings("k");
  settings.user_password = "Clear-User-Secret";
  settings.admin_password = "Clear-Admin-Secret";
  AddKey(settings);
  struct stat info;
  ASSERT_EQ(stat(KeysDirectory().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(ImagePath("k").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_EQ(key_admin_login(0, "Clear-Admin-Secret"), kOk);
  ASSERT_EQ(key_reset_password(0, "Clear-New-User", "Clear-New-Admin"), kOk);
  const std::vector<uint8_t> image = ReadFile(ImagePath("k"));
  const std::string text(image.begin(), image.end());
  for (const char* secret : {"Clear-User-Secret", "Clear-Admin-Secret",
                             "Clear-New-User", "Clear-New-Admin"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  ASSERT_EQ(stat(ImagePath("k").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StorageTest, OperationsThatChangeNothingDoNotWrite) {
  AddKey("k");
  ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
  ASSERT_EQ(key_set_led(0, 1), kOk);
  const ino_t before = InodeOf(ImagePath("k"));
  char text[kKeyDataAreaSize];
  uint8_t bytes[kKeyDigestAreaSize];
  uint8_t current, maximum;
  EXPECT_EQ(key_set_led(0, 1), kOk);  // the same value again
  EXPECT_EQ(key_read_data(0, 0, 16, text), kOk);
  EXPECT_EQ(key_md5(0, 3, "abc", bytes), kOk);
  EXPECT_EQ(key_get_user_attempts(0, &current, &maximum), kOk);
  EXPECT_EQ(key_set_led(0, 9), kErrBadLed);
  EXPECT_EQ(InodeOf(ImagePath("k")), before);
  EXPECT_EQ(key_set_led(0, 0), kOk);
  EXPECT_NE(InodeOf(ImagePath("k")), before);
}

TEST_F(StorageTest, DamagedImagesGiveTheirCodeAndNeverCrash) {
  AddKey("k");
  const std::vector<uint8_t> good = ReadFile(ImagePath("k"));
  ASSERT_GT(good.size(), 100u);

  // An image of a later format version, with a checksum that holds.
  const KeyState state = Load("k");
  std::vector<uint8_t> later = SerializeImage(state);
  later[8] = 2;
  later.resize(later.size() - 4);
  const uint32_t checksum = ImageChecksum(later.data(), later.size());
  for (int i = 0; i < 4; ++i) later.push_back(uint8_t(checksum >> (8 * i)));

  struct Damage {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
    uint32_t expected;
  };
  const Damage damages[] = {
      {"empty", [] { return std::vector<uint8_t>{}; }, kErrImageDamaged},
      {"header only",
       [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 16); },
       kErrImageDamaged},
      {"cut short by one byte",
       [&] { return std::vector<uint8_t>(good.begin(), good.end() - 1); },
       kErrImageDamaged},
      {"cut in half",
       [&] {
         return std::vector<uint8_t>(good.begin(),
                                     good.begin() + good.size() / 2);
       },
       kErrImageDamaged},
      {"one byte more",
       [&] {
         std::vector<uint8_t> b = good;
         b.push_back(0);
         return b;
       },
       kErrImageDamaged},
      {"one bit flipped in the payload",
       [&] {
         std::vector<uint8_t> b = good;
         b[b.size() / 2] ^= 0x10;
         return b;
       },
       kErrImageDamaged},
      {"wrong magic",
       [&] {
         std::vector<uint8_t> b = good;
         b[0] = 'X';
         return b;
       },
       kErrImageDamaged},
      {"later format version", [&] { return later; }, kErrImageVersion},
      {"another key's image",
       [&] {
         KeyState other = state;
         other.key_id = "other";
         return SerializeImage(other);
       },
       kErrImageDamaged},
      {"a field outside its limits",
       [&] {
         KeyState bad = state;
         bad.led = 7;
         return SerializeImage(bad);
       },
       kErrImageDamaged},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    WriteFile(ImagePath("k"), damage.bytes());
    uint32_t hid = 0;
    EXPECT_EQ(key_get_hid(0, &hid), damage.expected);
    EXPECT_EQ(key_admin_login(0, kAdminPassword), damage.expected);
    KeyState loaded;
    EXPECT_EQ(LoadKey("k", loaded), damage.expected);
  }

  unlink(ImagePath("k").c_str());
  uint32_t hid = 0;
  EXPECT_EQ(key_get_hid(0, &hid), kErrImageMissing);
  // Something that is no file in the image's place, a FIFO that would
  // block a reader included.
  ASSERT_EQ(mkfifo(ImagePath("k").c_str(), 0600), 0);
  EXPECT_EQ(key_get_hid(0, &hid), kErrImageRead);
  unlink(ImagePath("k").c_str());
  ASSERT_EQ(mkdir(ImagePath("k").c_str(), 0700), 0);
  EXPECT_EQ(key_get_hid(0, &hid), kErrImageRead);
  rmdir(ImagePath("k").c_str());
  WriteFile(ImagePath("k"), good);
  EXPECT_EQ(key_get_hid(0, &hid), kOk);
}

// The writer changes two keys for as long as it lives; every write puts
// one repeated letter into the first 64 bytes of a key's data area. It
// tells `ready` once logged in, so that on a loaded machine the kill still
// falls among the writes and not always in the slow logins.
[[noreturn]] void RunWriter(int ready) {
  for (int32_t index : {0, 1}) {
    if (key_admin_login(index, kAdminPassword) != kOk) _exit(2);
  }
  if (write(ready, "r", 1) != 1) _exit(5);
  std::string block(64, 'a');
  for (int i = 0; i < 1'000'000; ++i) {
    std::fill(block.begin(), block.end(), static_cast<char>('a' + i % 26));
    if (key_write_data(i % 2, 0, 64, block.c_str()) != kOk) _exit(3);
    if (key_set_module(i % 2, i % 64, i, 1) != kOk) _exit(4);
  }
  _exit(0);
}

TEST_F(StorageTest, AWriterKilledAtAnyMomentLeavesEveryImageWhole) {
  for (const char* id : {"a", "b"}) AddKey(Settings(id));
  std::random_device seed_source;
  const unsigned seed = seed_source();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 20'000);

  const auto written = [] {
    KeyState state;
    return LoadKey("a", state) == kOk && state.data[0] != 0;
  };
  int rounds_with_changes = 0;
  constexpr int kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) RunWriter(ready[1]);
    close(ready[1]);
    pollfd wait_ready{ready[0], POLLIN, 0};
    EXPECT_EQ(poll(&wait_ready, 1, 30'000), 1) << "writer never logged in";
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    // On a loaded machine the writer may not have begun yet: the last round
    // waits for its first write.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (round == kRounds - 1 && !written() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself: " << status;

    for (const char* id : {"a", "b"}) {
      KeyState state;
      ASSERT_EQ(LoadKey(id, state), kOk) << id << " in round " << round;
      const uint8_t first = state.data[0];
      EXPECT_TRUE(std::all_of(state.data.begin(), state.data.begin() + 64,
                              [&](uint8_t b) { return b == first; }))
          << id << " in round " << round;
      if (first != 0) ++rounds_with_changes;
    }
  }
  EXPECT_GT(rounds_with_changes, 0);
  // And the next writer finds the keys as usable as ever.
  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
  EXPECT_EQ(key_write_data(0, 0, 1, "z"), kOk);
}

}  // namespace
}  // namespace softkey::testing
