#include "tests/common/machine_root.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/machine_root.h"

namespace test_support {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

}  // namespace

TemporaryMachineRoot::TemporaryMachineRoot() {
  char pattern[] = "/tmp/dorel-root-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  path_ = pattern;
  setenv(platform::kMachineRootVariable, path_.c_str(), 1);
}

TemporaryMachineRoot::~TemporaryMachineRoot() {
  if (path_.empty()) return;
  RemoveTree(path_);
  unsetenv(platform::kMachineRootVariable);
}

bool RemoveTree(const std::string& path) {
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  struct stat info;
  return lstat(path.c_str(), &info) != 0;
}

}  // namespace test_support
