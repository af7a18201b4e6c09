// A program that tests start as someone else: it writes down who it runs
// as and what it was given, into "<its name>-<pid>.record" in its home
// folder, and ends. Stands in for any program a launch may start (the
// desktop's opener among them).
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string LinkOf(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n < 0 ? "?" : std::string(target, n);
}

}  // namespace

int main(int argc, char** argv) {
  const char* home = getenv("HOME");
  if (home == nullptr) return 1;

  std::string record;
  auto add = [&record](const std::string& key, const std::string& value) {
    record += key + "=" + value + "\n";
  };
  add("pid", std::to_string(getpid()));
  add("uid", std::to_string(getuid()));
  add("euid", std::to_string(geteuid()));
  add("gid", std::to_string(getgid()));
  std::vector<gid_t> groups(getgroups(0, nullptr));
  groups.resize(getgroups(groups.size(), groups.data()));
  std::sort(groups.begin(), groups.end());
  for (gid_t group : groups) add("group", std::to_string(group));
  add("session_leader", getsid(0) == getpid() ? "yes" : "no");
  char directory[PATH_MAX];
  add("cwd", getcwd(directory, sizeof directory) ? directory : "?");
  for (int i = 0; i < argc; ++i) add("arg", argv[i]);
  for (char** entry = environ; *entry != nullptr; ++entry) add("env", *entry);
  for (int stream = 0; stream < 3; ++stream) {
    add("stream", LinkOf("/proc/self/fd/" + std::to_string(stream)));
  }
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(fds)) {
      const int fd = atoi(entry->d_name);
      if (entry->d_name[0] == '.' || fd < 3 || fd == dirfd(fds)) continue;
      add("fd", std::to_string(fd) + " " +
                    LinkOf(std::string("/proc/self/fd/") + entry->d_name));
    }
    closedir(fds);
  }

  const char* slash = strrchr(argv[0], '/');
  const std::string name = slash != nullptr ? slash + 1 : argv[0];
  const std::string path = std::string(home) + "/" + name + "-" +
                           std::to_string(getpid()) + ".record";
  // Written whole, then renamed: a reader never sees half a record.
  const std::string partial = path + ".partial";
  FILE* file = fopen(partial.c_str(), "w");
  if (file == nullptr) return 1;
  fputs(record.c_str(), file);
  if (fclose(file) != 0) return 1;
  return rename(partial.c_str(), path.c_str()) == 0 ? 0 : 1;
}
