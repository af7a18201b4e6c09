#include "softkey/key_store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "platform/hid_bus.h"
#include "platform/machine_root.h"
#include "softkey/errors.h"
#include "softkey/image_format.h"

namespace softkey {
namespace {

using platform::FileDescriptor;
using platform::FileWrite;

constexpr std::string_view kImageSuffix = ".key";

}  // namespace

std::string KeysDirectory() { return platform::MachineRoot() + "/keys"; }

std::string ImagePath(std::string_view key_id) {
  return KeysDirectory() + "/" + std::string(key_id) +
         std::string(kImageSuffix);
}

uint32_t ReadImage(std::string_view key_id, std::vector<uint8_t>& bytes) {
  if (!platform::hid_bus::IsValidKeyId(key_id)) return kErrBadKeyId;
  // Non-blocking, so that a FIFO in the image's place cannot hold us.
  FileDescriptor fd(
      open(ImagePath(key_id).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT ? kErrImageMissing : kErrImageRead;
  struct stat info;
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return kErrImageRead;
  }
  if (info.st_size > static_cast<off_t>(kMaxImageSize)) return kErrImageDamaged;
  // One byte more than the size, to notice a file that grew meanwhile.
  bytes.resize(static_cast<size_t>(info.st_size) + 1);
  size_t size = 0;
  while (size < bytes.size()) {
    const ssize_t n = read(fd.get(), bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kErrImageRead;
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  bytes.resize(size);
  return kOk;
}

uint32_t ParseKeyImage(std::string_view key_id,
                       const std::vector<uint8_t>& bytes, KeyState& state) {
  KeyState parsed;
  const uint32_t result = ParseImage(bytes.data(), bytes.size(), parsed);
  if (result != kOk) return result;
  if (parsed.key_id != key_id) return kErrImageDamaged;
  state = std::move(parsed);
  return kOk;
}

uint32_t LoadKey(std::string_view key_id, KeyState& state) {
  std::vector<uint8_t> bytes;
  if (const uint32_t result = ReadImage(key_id, bytes)) return result;
  return ParseKeyImage(key_id, bytes, state);
}

uint32_t SaveKey(const KeyState& state) {
  return SaveImage(state.key_id, SerializeImage(state));
}

uint32_t SaveImage(std::string_view key_id, const std::vector<uint8_t>& image) {
  if (!platform::hid_bus::IsValidKeyId(key_id)) return kErrBadKeyId;
  return platform::ReplaceFile(ImagePath(key_id), image.data(), image.size()) ==
                 FileWrite::kOk
             ? kOk
             : kErrImageWrite;
}

uint32_t CreateKey(const KeyState& state) {
  if (!platform::hid_bus::IsValidKeyId(state.key_id)) return kErrBadKeyId;
  if (!platform::MakePrivateDirectory(KeysDirectory())) return kErrImageWrite;
  const std::vector<uint8_t> image = SerializeImage(state);
  switch (platform::CreateFileExclusively(ImagePath(state.key_id), image.data(),
                                          image.size())) {
    case FileWrite::kOk:
      return kOk;
    case FileWrite::kExists:
      return kErrKeyExists;
    case FileWrite::kFailed:
      break;
  }
  return kErrImageWrite;
}

bool ListKeyIds(std::vector<std::string>& ids) {
  ids.clear();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(KeysDirectory().c_str()),
                                          closedir);
  if (!dir) return errno == ENOENT;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() <= kImageSuffix.size() ||
        name.substr(name.size() - kImageSuffix.size()) != kImageSuffix) {
      continue;
    }
    const std::string_view id =
        name.substr(0, name.size() - kImageSuffix.size());
    if (platform::hid_bus::IsValidKeyId(id)) ids.emplace_back(id);
  }
  if (errno != 0) return false;
  std::sort(ids.begin(), ids.end());
  return true;
}

}  // namespace softkey
