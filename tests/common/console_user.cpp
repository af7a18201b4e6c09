#include "tests/common/console_user.h"

#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/sessions_processes.h"
#include "tests/common/child_process.h"
#include "tests/common/machine_root.h"

namespace test_support {
namespace {

// Other programs may hold the user database's lock for a moment.
bool RunAdministration(const std::vector<std::string>& argv) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (RunCommand(argv) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
}

bool MakeFolders(const std::string& home, const std::string& relative,
                 uid_t uid, gid_t gid) {
  std::string path = home;
  std::stringstream parts(relative);
  std::string part;
  std::vector<std::string> names;
  while (std::getline(parts, part, '/')) names.push_back(part);
  names.pop_back();  // the file itself
  for (const std::string& name : names) {
    path += "/" + name;
    mkdir(path.c_str(), 0755);
    if (chown(path.c_str(), uid, gid) != 0) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ProbeRecord::All(const std::string& key) const {
  std::vector<std::string> values;
  for (const auto& [name, value] : fields) {
    if (name == key) values.push_back(value);
  }
  return values;
}

std::string ProbeRecord::One(const std::string& key) const {
  const std::vector<std::string> values = All(key);
  return values.empty() ? std::string() : values.front();
}

TestConsoleUser::TestConsoleUser() {
  if (geteuid() != 0) return;
  char pattern[] = "/tmp/dorel-home-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  home_ = pattern;
  static std::atomic<int> made{0};
  name_ = "dorelt" + std::to_string(getpid()) + "x" + std::to_string(made++);
  if (!RunAdministration({"useradd", "--no-create-home", "--home-dir", home_,
                          "--shell", "/bin/sh", "--user-group", name_})) {
    RemoveTree(home_);
    return;
  }
  const passwd* entry = getpwnam(name_.c_str());
  if (entry == nullptr) return;
  uid_ = entry->pw_uid;
  gid_ = entry->pw_gid;
  if (chown(home_.c_str(), uid_, gid_) != 0 || chmod(home_.c_str(), 0755))
    return;
  setenv(platform::kConsoleUserVariable, name_.c_str(), 1);
  ready_ = true;
}

TestConsoleUser::~TestConsoleUser() {
  if (home_.empty()) return;
  unsetenv(platform::kConsoleUserVariable);
  if (!name_.empty() && getpwnam(name_.c_str()) != nullptr) {
    RunAdministration({"userdel", name_});
  }
  RemoveTree(home_);
}

std::string TestConsoleUser::InstallProgram(const std::string& source,
                                            const std::string& relative) const {
  std::ifstream program(source, std::ios::binary);
  std::stringstream bytes;
  bytes << program.rdbuf();
  return WriteFile(relative, bytes.str(), 0755);
}

std::string TestConsoleUser::InstallProbe(const std::string& relative) const {
  return InstallProgram(DOREL_LAUNCH_PROBE, relative);
}

std::string TestConsoleUser::WriteFile(const std::string& relative,
                                       const std::string& text,
                                       mode_t mode) const {
  const std::string path = home_ + "/" + relative;
  if (!MakeFolders(home_, relative, uid_, gid_)) return path;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
  }
  chmod(path.c_str(), mode);
  if (chown(path.c_str(), uid_, gid_) != 0) return path;
  return path;
}

std::vector<ProbeRecord> TestConsoleUser::Records(
    const std::string& program_name) const {
  std::vector<ProbeRecord> records;
  DIR* folder = opendir(home_.c_str());
  if (folder == nullptr) return records;
  const std::string prefix = program_name + "-";
  const std::string suffix = ".record";
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    ProbeRecord record;
    std::ifstream file(home_ + "/" + name);
    std::string line;
    while (std::getline(file, line)) {
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      record.fields.emplace_back(line.substr(0, equals),
                                 line.substr(equals + 1));
    }
    records.push_back(record);
  }
  closedir(folder);
  return records;
}

std::vector<ProbeRecord> TestConsoleUser::WaitForRecords(
    const std::string& program_name, size_t count,
    std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<ProbeRecord> records = Records(program_name);
  while (records.size() < count &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    records = Records(program_name);
  }
  return records;
}

size_t OpenDescriptorCount() {
  size_t count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return 0;
  while (dirent* entry = readdir(fds)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(fds);
  return count - 1;  // the listing's own
}

}  // namespace test_support
