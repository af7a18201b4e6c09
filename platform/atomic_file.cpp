#include "platform/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/file_descriptor.h"
#include "platform/machine_root.h"

namespace platform {
namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A hidden name beside the target: ".<name><suffix>".
std::string AsidePath(const std::string& path, const std::string& suffix) {
  const size_t slash = path.rfind('/');
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name_at) + "." + path.substr(name_at) + suffix;
}

// The aside file, written and synced; false with nothing left behind.
bool WriteAside(const std::string& aside, const void* data, size_t size,
                mode_t mode) {
  unlink(aside.c_str());  // left by a writer that crashed
  FileDescriptor fd(
      open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.valid()) return false;
  const bool written =
      WriteAll(fd.get(), data, size) && fsync(fd.get()) == 0 && fd.Close();
  if (!written) unlink(aside.c_str());
  return written;
}

FileWrite SyncParent(const std::string& path) {
  return SyncDirectory(DirectoryOf(path)) ? FileWrite::kOk : FileWrite::kFailed;
}

}  // namespace

FileWrite ReplaceFile(const std::string& path, const void* data, size_t size,
                      mode_t mode) {
  // One name per target: the replacements of one file are serialised by
  // their writer, and a crashed one's leftover is taken over.
  const std::string aside = AsidePath(path, ".tmp");
  if (!WriteAside(aside, data, size, mode)) return FileWrite::kFailed;
  if (rename(aside.c_str(), path.c_str()) != 0) {
    unlink(aside.c_str());
    return FileWrite::kFailed;
  }
  return SyncParent(path);
}

FileWrite CreateFileExclusively(const std::string& path, const void* data,
                                size_t size, mode_t mode) {
  // A name of this process: creators race, and only one link wins.
  const std::string aside = AsidePath(path, ".new-" + std::to_string(getpid()));
  if (!WriteAside(aside, data, size, mode)) return FileWrite::kFailed;
  // Linking fails when the name exists; the aside name goes either way.
  const int linked = link(aside.c_str(), path.c_str());
  const int link_error = errno;
  unlink(aside.c_str());
  if (linked != 0) {
    return link_error == EEXIST ? FileWrite::kExists : FileWrite::kFailed;
  }
  return SyncParent(path);
}

}  // namespace platform
