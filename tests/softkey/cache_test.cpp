// What the library keeps between calls (bus listing, plug serials, parsed
// images, SM2 keys) must never hide a change made meanwhile: by another
// process, by a forked child of this one, by the key tool, or by a test
// that moves to another machine root.
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "platform/machine_root.h"
#include "protocol/key_library.h"
#include "softkey/errors.h"
#include "softkey/image_format.h"
#include "softkey/key_store.h"
#include "tests/softkey/softkey_fixture.h"

namespace softkey::testing {
namespace {

using KeyCacheTest = SoftkeyTest;

// Runs `work` in a child process and waits for it; true when it exited 0.
bool InChild(const std::function<int()>& work) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) _exit(work());
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

int Tool(const std::string& arguments) {
  const std::string command =
      std::string(DOREL_KEY_TOOL) + " " + arguments + " >/dev/null 2>&1";
  const int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DataAt0(int32_t index, size_t length = 4) {
  char out[kKeyDataAreaSize] = {};
  if (key_read_data(index, 0, static_cast<int32_t>(length), out) != kOk) {
    return "refused";
  }
  return std::string(out, length);
}

// The image of key "k" with its data area starting with `text`.
std::vector<uint8_t> ImageWithData(const KeyState& base, const char* text) {
  KeyState state = base;
  std::memcpy(state.data.data(), text, std::strlen(text));
  return SerializeImage(state);
}

TEST_F(KeyCacheTest, AnImageRewrittenElsewhereIsReadAnew) {
  AddKey("k");
  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
  ASSERT_EQ(key_write_data(0, 0, 4, "mine"), kOk);
  ASSERT_EQ(DataAt0(0), "mine");  // kept now
  const KeyState stored = Load("k");

  struct Rewrite {
    const char* what;
    const char* expected;
    std::function<int()> child;
  };
  const Rewrite rewrites[] = {
      // Written aside and renamed over, as the key store does.
      {"renamed into place", "ren1",
       [&] {
         return SaveImage("k", ImageWithData(stored, "ren1")) == kOk ? 0 : 1;
       }},
      // Truncated and written in place.
      {"written in place", "inpl",
       [&] {
         const std::vector<uint8_t> image = ImageWithData(stored, "inpl");
         std::ofstream(ImagePath("k"), std::ios::binary | std::ios::trunc)
             .write(reinterpret_cast<const char*>(image.data()),
                    static_cast<std::streamsize>(image.size()));
         return 0;
       }},
      // A forked child of this process, through the library: it shares the
      // parent's change watch at first and must leave its events, those of
      // its own write included, to the parent.
      {"by a forked library user", "fork",
       [] {
         return key_write_data(0, 0, 4, "fork") == kOk && DataAt0(0) == "fork"
                    ? 0
                    : 1;
       }},
  };
  for (const Rewrite& rewrite : rewrites) {
    SCOPED_TRACE(rewrite.what);
    ASSERT_TRUE(InChild(rewrite.child));
    EXPECT_EQ(DataAt0(0), rewrite.expected);
    EXPECT_EQ(DataAt0(0), rewrite.expected);
  }
  // Damaged by another process, then mended.
  ASSERT_TRUE(InChild([] { return truncate(ImagePath("k").c_str(), 10); }));
  EXPECT_EQ(DataAt0(0), "refused");
  uint32_t hid = 0;
  EXPECT_EQ(key_get_hid(0, &hid), kErrImageDamaged);
  ASSERT_TRUE(InChild([&] {
    return SaveImage("k", ImageWithData(stored, "good")) == kOk ? 0 : 1;
  }));
  EXPECT_EQ(DataAt0(0), "good");
}

TEST_F(KeyCacheTest, TheToolsPlugsAndPullsAreSeenAtTheNextCall) {
  AddKey("b");
  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
  ASSERT_EQ(DataAt0(0), std::string(4, '\0'));
  int32_t count = 0;
  ASSERT_EQ(key_find(&count), kOk);
  ASSERT_EQ(count, 1);

  // Pulled and plugged again by another process: the login has ended.
  ASSERT_EQ(Tool("pull b"), 0);
  ASSERT_EQ(Tool("plug b"), 0);
  EXPECT_EQ(DataAt0(0), "refused");
  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);

  // A key that sorts first takes index 0; "b" moves to 1 with its login.
  ASSERT_EQ(Tool("create a --user-password other --iterations 1"), 0);
  ASSERT_EQ(key_find(&count), kOk);
  EXPECT_EQ(count, 1);  // created, not plugged
  ASSERT_EQ(Tool("plug a"), 0);
  ASSERT_EQ(key_find(&count), kOk);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(DataAt0(0), "refused");
  EXPECT_EQ(DataAt0(1), std::string(4, '\0'));
  ASSERT_EQ(Tool("pull a"), 0);
  EXPECT_EQ(DataAt0(0), std::string(4, '\0'));
  ASSERT_EQ(Tool("pull b"), 0);
  EXPECT_EQ(DataAt0(0), "refused");
  ASSERT_EQ(key_find(&count), kOk);
  EXPECT_EQ(count, 0);
}

TEST_F(KeyCacheTest, AFailedSaveLeavesTheStoredStateAndTheOldLogins) {
  AddKey("k");
  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
  ASSERT_EQ(key_write_data(0, 0, 4, "old!"), kOk);
  const std::vector<uint8_t> before = SerializeImage(Load("k"));

  // A directory where the replacement is written makes every save fail,
  // even for root.
  const std::string aside = KeysDirectory() + "/.k.key.tmp";
  ASSERT_EQ(mkdir(aside.c_str(), 0700), 0);
  EXPECT_EQ(key_write_data(0, 0, 4, "new!"), kErrImageWrite);
  EXPECT_EQ(DataAt0(0), "old!");
  // A wrong password whose count-down cannot be stored: the counter and
  // the user login stand.
  EXPECT_EQ(key_admin_login(0, "wrong"), kErrImageWrite);
  uint8_t current = 0, maximum = 0;
  ASSERT_EQ(key_get_admin_attempts(0, &current, &maximum), kOk);
  EXPECT_EQ(current, maximum);
  EXPECT_EQ(DataAt0(0), "old!");
  EXPECT_EQ(SerializeImage(Load("k")), before);

  ASSERT_EQ(rmdir(aside.c_str()), 0);
  EXPECT_EQ(key_write_data(0, 0, 4, "new!"), kOk);
  EXPECT_EQ(DataAt0(0), "new!");
  const KeyState after = Load("k");
  EXPECT_EQ(std::string(after.data.begin(), after.data.begin() + 4), "new!");
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

TEST_F(KeyCacheTest, AnotherRootOrTheSameRootMadeAgainIsReadAfresh) {
  // Two roots with a key of the same id and different data.
  AddKey("k");
  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
  ASSERT_EQ(key_write_data(0, 0, 4, "root"), kOk);
  const std::string first = root();
  char pattern[] = "/tmp/softkey-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string second = pattern;
  setenv(platform::kMachineRootVariable, second.c_str(), 1);
  AddKey("k");
  EXPECT_EQ(DataAt0(0), "refused");  // no login in this root
  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
  ASSERT_EQ(key_write_data(0, 0, 4, "2nd!"), kOk);

  setenv(platform::kMachineRootVariable, first.c_str(), 1);
  EXPECT_EQ(DataAt0(0), "root");
  setenv(platform::kMachineRootVariable, second.c_str(), 1);
  EXPECT_EQ(DataAt0(0), "2nd!");

  // The second root removed and made again under the same name, with a
  // new key "k" of other data: neither its listing nor its image is kept.
  nftw(second.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  ASSERT_EQ(mkdir(second.c_str(), 0700), 0);
  AddKey("k");
  KeyState state = Load("k");
  std::memcpy(state.data.data(), "anew", 4);
  ASSERT_EQ(SaveKey(state), kOk);
  EXPECT_EQ(DataAt0(0), "refused");  // a new plugging
  ASSERT_EQ(key_user_login(0, kUserPassword), kOk);
  EXPECT_EQ(DataAt0(0), "anew");
  nftw(second.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  setenv(platform::kMachineRootVariable, first.c_str(), 1);
}

// The prepared SM2 keys follow the stored pair: a new pair set, or the pair
// replaced by another process, signs and decrypts with the new one.
TEST_F(KeyCacheTest, Sm2KeysFollowTheStoredPair) {
  AddKey("k");
  ASSERT_EQ(key_admin_login(0, kAdminPassword), kOk);
  uint8_t private_key[32], public_key[64];
  ASSERT_EQ(key_sm2_create_key(0, private_key, public_key), kOk);
  uint8_t r[32], s[32];
  ASSERT_EQ(key_sm2_sign(0, "", 0, "m", 1, r, s), kOk);
  ASSERT_EQ(key_sm2_verify(0, "", 0, "m", 1, r, s), kOk);

  std::array<uint8_t, 32> other_private;
  std::array<uint8_t, 64> other_public;
  ASSERT_TRUE(crypto::Sm2CreateKey(other_private, other_public));
  ASSERT_TRUE(InChild([&] {
    KeyState state;
    if (LoadKey("k", state) != kOk) return 1;
    state.sm2_private = other_private;
    state.sm2_public = other_public;
    return SaveKey(state) == kOk ? 0 : 1;
  }));
  EXPECT_EQ(key_sm2_verify(0, "", 0, "m", 1, r, s), kErrSignatureInvalid);
  ASSERT_EQ(key_sm2_sign(0, "", 0, "m", 1, r, s), kOk);
  EXPECT_TRUE(crypto::Sm2Verify(crypto::ByteView(other_public.data(), 64), "",
                                std::string_view("m"), crypto::ByteView(r, 32),
                                crypto::ByteView(s, 32)));

  // Set through the library: the private key alone changes the pair.
  ASSERT_EQ(key_sm2_set_private_key(0, private_key), kOk);
  ASSERT_EQ(key_sm2_sign(0, "", 0, "m", 1, r, s), kOk);
  EXPECT_TRUE(crypto::Sm2Verify(crypto::ByteView(public_key, 64), "",
                                std::string_view("m"), crypto::ByteView(r, 32),
                                crypto::ByteView(s, 32)));
  ASSERT_EQ(key_sm2_verify(0, "", 0, "m", 1, r, s), kOk);
  // A peer's public key alone: verification follows, signing does not.
  ASSERT_EQ(key_sm2_set_public_key(0, other_public.data()), kOk);
  EXPECT_EQ(key_sm2_verify(0, "", 0, "m", 1, r, s), kErrSignatureInvalid);
}

}  // namespace
}  // namespace softkey::testing
