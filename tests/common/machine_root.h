// A fresh machine root for the life of one object: a new private
// directory that the process's environment names, removed with everything
// in it afterwards. Children started meanwhile inherit it.
#pragma once

#include <string>

namespace test_support {

class TemporaryMachineRoot {
 public:
  TemporaryMachineRoot();
  ~TemporaryMachineRoot();
  TemporaryMachineRoot(const TemporaryMachineRoot&) = delete;
  TemporaryMachineRoot& operator=(const TemporaryMachineRoot&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Removes a directory tree; true when it is gone.
bool RemoveTree(const std::string& path);

}  // namespace test_support
