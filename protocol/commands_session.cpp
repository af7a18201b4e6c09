// The commands that need no key index.
#include "protocol/commands.h"
#include "protocol/key_library.h"

namespace protocol::commands {

bool GetVersion(Members&, Reply& out) {
  out.Set("ErrorCode", 0);
  out.Set("Version", std::string("4.1.0.15"));
  return true;
}

bool CheckInstall(Members&, Reply& out) {
  int32_t count = 0;
  (void)key_find(&count);  // only asks the library to look; nothing is told
  out.Set("ErrorCode", 0);
  return true;
}

bool Find(Members&, Reply& out) {
  int32_t count = 0;
  out.SetResult(key_find(&count));
  out.Set("Count", count);
  return true;
}

bool Uninitialization(Members&, Reply& out) {
  out.SetResult(key_uninitialize());
  return true;
}

}  // namespace protocol::commands
