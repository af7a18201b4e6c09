// An unprivileged user of the test's own making, with a private home,
// named as the console user for the life of the object; and the records
// that the launch probe (launch_probe.cpp) leaves in that home.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

// What one run of the probe wrote down: its fields in the order written.
struct ProbeRecord {
  std::vector<std::pair<std::string, std::string>> fields;

  std::vector<std::string> All(const std::string& key) const;
  // The first value of key, empty when there is none.
  std::string One(const std::string& key) const;
};

class TestConsoleUser {
 public:
  // Makes the user; ready() tells whether the machine allowed it (it
  // takes root).
  TestConsoleUser();
  ~TestConsoleUser();
  TestConsoleUser(const TestConsoleUser&) = delete;
  TestConsoleUser& operator=(const TestConsoleUser&) = delete;

  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  const std::string& home() const { return home_; }

  // Copies a program to home/relative (folders made as needed, all the
  // user's own) and returns its full path.
  std::string InstallProgram(const std::string& source,
                             const std::string& relative) const;
  // The same for the probe.
  std::string InstallProbe(const std::string& relative) const;
  // Writes a file of the user's own into the home; its full path.
  std::string WriteFile(const std::string& relative, const std::string& text,
                        mode_t mode) const;
  // The records of the probe installed under program_name, in no order.
  std::vector<ProbeRecord> Records(const std::string& program_name) const;
  // Waits until the probe installed under program_name has left count
  // records.
  std::vector<ProbeRecord> WaitForRecords(
      const std::string& program_name, size_t count = 1,
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  bool ready_ = false;
  std::string name_;
  std::string home_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// How many descriptors this process holds open.
size_t OpenDescriptorCount();

}  // namespace test_support
