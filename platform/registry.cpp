#include "platform/registry.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "platform/machine_root.h"

// On disk, under <machine root>/registry/HKEY_LOCAL_MACHINE, a key is a
// directory "k<name>" and a value a file "v<name>", where <name> is the
// upper-cased name with every character but letters, digits and "-_. "
// escaped (%XX below 0x80, %uXXXX above), so that a lookup is one path and
// no name can climb out of its key. Names too long for a file name are cut
// and end in "~" and a hash of the whole. The name as created is kept in
// the value's file, and in the file "n" of a key.
//
// A value file: "DRV1", the type, the name's length in UTF-16 units, the
// name, the data's length, the data; numbers 32 bits, little-endian.

namespace platform {

class RegistryKey {
 public:
  // path: the key's directory below the hive, "" for the hive's root.
  RegistryKey(std::string path, REGSAM access, bool predefined)
      : path_(std::move(path)), access_(access), predefined_(predefined) {
    if (!predefined_) ++open_keys;
  }
  ~RegistryKey() {
    if (!predefined_) --open_keys;
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  const std::string& path() const { return path_; }
  bool Allows(REGSAM rights) const { return (access_ & rights) == rights; }
  bool predefined() const { return predefined_; }

  static std::atomic<size_t> open_keys;

 private:
  const std::string path_;
  const REGSAM access_;
  const bool predefined_;
};

std::atomic<size_t> RegistryKey::open_keys{0};

namespace {

RegistryKey local_machine("", KEY_ALL_ACCESS, true);

constexpr char kMagic[4] = {'D', 'R', 'V', '1'};
constexpr size_t kLongestEntryName = 200;
constexpr size_t kLongestKeyName = 255;
// Rights that change the hive.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x10000 /* DELETE */
    | 0x40000 /* WRITE_DAC */ | 0x80000 /* WRITE_OWNER */;

std::string HiveRoot() {
  return MachineRoot() + "/registry/HKEY_LOCAL_MACHINE";
}

std::string DirectoryOf(const RegistryKey& key) {
  return key.path().empty() ? HiveRoot() : HiveRoot() + "/" + key.path();
}

bool IsRoot() { return geteuid() == 0; }

LSTATUS ErrorOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

std::u16string TextOf(LPCWSTR text) {
  return text == nullptr ? std::u16string() : std::u16string(text);
}

// Windows compares names upper-cased unit by unit.
std::u16string Folded(const std::u16string& name) {
  static const locale_t unicode =
      newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::u16string folded = name;
  for (char16_t& unit : folded) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    const wint_t upper =
        unicode != nullptr
            ? towupper_l(unit, unicode)
            : (unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit);
    if (upper <= 0xFFFF && (upper < 0xD800 || upper > 0xDFFF)) {
      unit = static_cast<char16_t>(upper);
    }
  }
  return folded;
}

bool PassesUnescaped(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
         (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_' ||
         unit == u'.' || unit == u' ';
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char byte : text) {
    hash = (hash ^ byte) * 0x100000001b3ULL;
  }
  return hash;
}

// The file name of a key ('k') or value ('v') entry, and whether it had to
// be cut.
std::string EntryName(char kind, const std::u16string& name,
                      bool* cut = nullptr) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded(1, kind);
  size_t cut_at = 0;  // where a cut name ends: at a whole character
  for (char16_t unit : Folded(name)) {
    if (PassesUnescaped(unit)) {
      encoded += static_cast<char>(unit);
    } else if (unit < 0x80) {
      encoded += {'%', kHex[unit >> 4], kHex[unit & 15]};
    } else {
      encoded += {'%',
                  'u',
                  kHex[unit >> 12],
                  kHex[(unit >> 8) & 15],
                  kHex[(unit >> 4) & 15],
                  kHex[unit & 15]};
    }
    if (encoded.size() <= kLongestEntryName - 17) cut_at = encoded.size();
  }
  const bool too_long = encoded.size() > kLongestEntryName;
  if (cut != nullptr) *cut = too_long;
  if (!too_long) return encoded;
  // '~' is always escaped above, so a cut name never equals a whole one.
  char hash[17];
  snprintf(hash, sizeof hash, "%016llx",
           static_cast<unsigned long long>(Fnv1a(encoded)));
  return encoded.substr(0, cut_at) + "~" + hash;
}

// The key names of "A\B\C"; false for an empty name between separators or
// a name too long.
bool SplitKeyPath(LPCWSTR sub_key, std::vector<std::u16string>* names) {
  const std::u16string path = TextOf(sub_key);
  if (path.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(u'\\', start);
    std::u16string name = path.substr(start, end - start);
    if (name.empty() || name.size() > kLongestKeyName) return false;
    names->push_back(std::move(name));
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}

std::string ChildPath(const std::string& parent, const std::u16string& name) {
  const std::string entry = EntryName('k', name);
  return parent.empty() ? entry : parent + "/" + entry;
}

void PutNumber(std::string* bytes, uint32_t number) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes->push_back(static_cast<char>((number >> shift) & 0xFF));
  }
}

bool TakeNumber(const std::string& bytes, size_t* at, uint32_t* number) {
  if (bytes.size() - *at < 4) return false;
  *number = 0;
  for (int i = 0; i < 4; ++i) {
    *number |= uint32_t{static_cast<unsigned char>(bytes[*at + i])} << (8 * i);
  }
  *at += 4;
  return true;
}

std::string UnitBytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

struct StoredValue {
  DWORD type = REG_NONE;
  std::u16string name;
  std::string data;
};

std::string ValueFileBytes(const StoredValue& value) {
  std::string bytes(kMagic, sizeof kMagic);
  PutNumber(&bytes, value.type);
  PutNumber(&bytes, static_cast<uint32_t>(value.name.size()));
  bytes += UnitBytes(value.name);
  PutNumber(&bytes, static_cast<uint32_t>(value.data.size()));
  bytes += value.data;
  return bytes;
}

// False for anything but exactly the form above.
bool ParseValueFile(const std::string& bytes, StoredValue* value) {
  if (bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0) {
    return false;
  }
  size_t at = sizeof kMagic;
  uint32_t name_units, data_size;
  if (!TakeNumber(bytes, &at, &value->type) ||
      !TakeNumber(bytes, &at, &name_units) ||
      (bytes.size() - at) / 2 < name_units) {
    return false;
  }
  value->name.clear();
  for (uint32_t i = 0; i < name_units; ++i, at += 2) {
    value->name +=
        static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                              static_cast<unsigned char>(bytes[at + 1]) << 8);
  }
  if (!TakeNumber(bytes, &at, &data_size) || bytes.size() - at != data_size) {
    return false;
  }
  value->data = bytes.substr(at);
  return true;
}

// Fills `size` bytes from `offset`: ERROR_REGISTRY_CORRUPT when the file
// ends first.
LSTATUS ReadAt(int fd, char* buffer, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t got = pread(fd, buffer, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrorOf(errno);
    if (got == 0) return ERROR_REGISTRY_CORRUPT;
    buffer += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return ERROR_SUCCESS;
}

// The 32-bit number at `offset`.
LSTATUS ReadNumberAt(int fd, off_t offset, uint32_t* number) {
  std::string bytes(4, '\0');
  const LSTATUS status = ReadAt(fd, &bytes[0], bytes.size(), offset);
  size_t at = 0;
  if (status == ERROR_SUCCESS) TakeNumber(bytes, &at, number);
  return status;
}

// Reads a value file whole: ERROR_SUCCESS, or the error. Opened without
// blocking, so that a FIFO in its place is refused, not waited on. The
// lengths in the file must add up to its size before it is taken in, so
// that a damaged file costs no more memory than its header.
LSTATUS ReadValueFile(const std::string& path, std::string* bytes) {
  FileDescriptor fd(
      open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    // A link or a socket where the file belongs.
    return errno == ELOOP || errno == ENXIO ? ERROR_REGISTRY_CORRUPT
                                            : ErrorOf(errno);
  }
  struct stat info;
  if (fstat(fd.get(), &info) != 0) return ErrorOf(errno);
  if (!S_ISREG(info.st_mode)) return ERROR_REGISTRY_CORRUPT;
  // The name's length follows the magic and the type; the data's, the name.
  uint32_t name_units = 0, data_size = 0;
  LSTATUS status = ReadNumberAt(fd.get(), 8, &name_units);
  const uint64_t data_at = 16 + uint64_t{name_units} * 2;
  if (status == ERROR_SUCCESS) {
    status =
        ReadNumberAt(fd.get(), static_cast<off_t>(data_at - 4), &data_size);
  }
  if (status != ERROR_SUCCESS) return status;
  if (static_cast<uint64_t>(info.st_size) != data_at + data_size) {
    return ERROR_REGISTRY_CORRUPT;
  }
  bytes->assign(static_cast<size_t>(info.st_size), '\0');
  return ReadAt(fd.get(), &(*bytes)[0], bytes->size(), 0);
}

// The value of that name in the key's directory, checked whole.
LSTATUS LoadValue(const std::string& directory, const std::u16string& name,
                  StoredValue* value) {
  bool cut = false;
  const std::string file = directory + "/" + EntryName('v', name, &cut);
  // A value as large as a file may declare need not fit in memory.
  try {
    std::string bytes;
    const LSTATUS read = ReadValueFile(file, &bytes);
    if (read != ERROR_SUCCESS) return read;
    if (!ParseValueFile(bytes, value)) return ERROR_REGISTRY_CORRUPT;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  // Only a cut name can share its file with another name.
  if (Folded(value->name) != Folded(name)) {
    return cut ? ERROR_FILE_NOT_FOUND : ERROR_REGISTRY_CORRUPT;
  }
  return ERROR_SUCCESS;
}

LSTATUS ExistingKey(const std::string& directory) {
  struct stat info;
  if (stat(directory.c_str(), &info) != 0) return ErrorOf(errno);
  return S_ISDIR(info.st_mode) ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

// Holds an exclusive lock on a key's directory: the writers of one key,
// in this process or another, take turns.
class KeyLock {
 public:
  explicit KeyLock(const std::string& directory)
      : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!fd_.valid()) {
      error_ = ErrorOf(errno);
      return;
    }
    while (flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = ErrorOf(errno);
        return;
      }
    }
  }
  // Closing the descriptor releases the lock.
  LSTATUS error() const { return error_; }

 private:
  FileDescriptor fd_;
  LSTATUS error_ = ERROR_SUCCESS;
};

// Makes one key below an existing directory; *created when it was new.
LSTATUS MakeKey(const std::string& parent_directory,
                const std::string& directory, const std::u16string& name,
                bool* created) {
  *created = false;
  if (mkdir(directory.c_str(), 0700) != 0) {
    if (errno != EEXIST) return ErrorOf(errno);
    return ExistingKey(directory);
  }
  *created = true;
  const std::string units = UnitBytes(name);
  if (ReplaceFile(directory + "/n", units.data(), units.size()) !=
          FileWrite::kOk ||
      !SyncDirectory(parent_directory)) {
    return ERROR_REGISTRY_IO_FAILED;
  }
  return ERROR_SUCCESS;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

}  // namespace

const HKEY HKEY_LOCAL_MACHINE = &local_machine;

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access,
                      PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  std::vector<std::u16string> names;
  if (options != 0 || !SplitKeyPath(sub_key, &names)) {
    return ERROR_INVALID_PARAMETER;
  }
  if ((access & kWriteRights) != 0 && !IsRoot()) return ERROR_ACCESS_DENIED;
  std::string path = key->path();
  for (const std::u16string& name : names) path = ChildPath(path, name);
  // The hive's root is there even before anything is written into it.
  if (!path.empty()) {
    const LSTATUS found = ExistingKey(HiveRoot() + "/" + path);
    if (found != ERROR_SUCCESS) return found;
  }
  *result = new RegistryKey(path, access, false);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved,
                         LPDWORD type, LPBYTE data, LPDWORD data_size) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (reserved != nullptr || (data != nullptr && data_size == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (!key->Allows(KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  StoredValue value;
  const LSTATUS loaded =
      LoadValue(DirectoryOf(*key), TextOf(value_name), &value);
  if (loaded != ERROR_SUCCESS) return loaded;
  if (type != nullptr) *type = value.type;
  if (data_size == nullptr) return ERROR_SUCCESS;
  const DWORD size = static_cast<DWORD>(value.data.size());
  const DWORD room = *data_size;
  *data_size = size;
  if (data == nullptr) return ERROR_SUCCESS;
  if (room < size) return ERROR_MORE_DATA;
  std::memcpy(data, value.data.data(), size);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR,
                        DWORD options, REGSAM access,
                        const SECURITY_ATTRIBUTES*, PHKEY result,
                        LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  std::vector<std::u16string> names;
  if (reserved != 0 || options != REG_OPTION_NON_VOLATILE ||
      !SplitKeyPath(sub_key, &names)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (!IsRoot()) return ERROR_ACCESS_DENIED;
  if (key->path().empty() && !MakePrivateDirectory(HiveRoot())) {
    return ErrorOf(errno);
  }
  std::string path = key->path();
  std::string directory = DirectoryOf(*key);
  LSTATUS status = ExistingKey(directory);
  bool created = false;
  for (const std::u16string& name : names) {
    if (status != ERROR_SUCCESS) break;
    path = ChildPath(path, name);
    const std::string parent = directory;
    directory = HiveRoot() + "/" + path;
    status = MakeKey(parent, directory, name, &created);
  }
  if (status != ERROR_SUCCESS) return status;
  if (disposition != nullptr) {
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  *result = new RegistryKey(path, access, false);
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD data_size) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (reserved != 0 || (data == nullptr && data_size != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (!IsRoot() || !key->Allows(KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const std::string directory = DirectoryOf(*key);
  const KeyLock lock(directory);
  if (lock.error() != ERROR_SUCCESS) return lock.error();

  StoredValue value;
  value.name = TextOf(value_name);
  bool cut = false;
  const std::string file = directory + "/" + EntryName('v', value.name, &cut);
  // A value written again keeps the name it was created with.
  StoredValue existing;
  const LSTATUS found = LoadValue(directory, value.name, &existing);
  if (found == ERROR_SUCCESS) {
    value.name = existing.name;
  } else if (found == ERROR_FILE_NOT_FOUND && cut &&
             access(file.c_str(), F_OK) == 0) {
    return ERROR_INVALID_PARAMETER;  // the file holds another cut name
  }
  value.type = type;
  value.data.assign(reinterpret_cast<const char*>(data), data_size);
  const std::string bytes = ValueFileBytes(value);
  return ReplaceFile(file, bytes.data(), bytes.size()) == FileWrite::kOk
             ? ERROR_SUCCESS
             : ERROR_REGISTRY_IO_FAILED;
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR sub_key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  std::vector<std::u16string> names;
  if (!SplitKeyPath(sub_key, &names) || names.empty()) {
    return ERROR_INVALID_PARAMETER;
  }
  if (!IsRoot()) return ERROR_ACCESS_DENIED;
  std::string path = key->path();
  for (const std::u16string& name : names) path = ChildPath(path, name);
  const std::string directory = HiveRoot() + "/" + path;
  // Out of sight in one step, then removed at leisure.
  const size_t slash = directory.rfind('/');
  static std::atomic<unsigned> deletions{0};
  std::string aside;
  // A deletion that crashed in an earlier process of this id may have left
  // the name behind.
  struct stat taken;
  do {
    aside = directory.substr(0, slash + 1) + ".deleted-" +
            std::to_string(getpid()) + "-" + std::to_string(deletions++);
  } while (lstat(aside.c_str(), &taken) == 0);
  if (rename(directory.c_str(), aside.c_str()) != 0) return ErrorOf(errno);
  SyncDirectory(directory.substr(0, slash));
  return nftw(aside.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0
             ? ERROR_SUCCESS
             : ERROR_REGISTRY_IO_FAILED;
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (!key->predefined()) delete key;
  return ERROR_SUCCESS;
}

size_t OpenRegistryKeyCount() { return RegistryKey::open_keys.load(); }

}  // namespace platform
