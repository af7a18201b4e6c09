// A program started by a test, with its standard streams on pipes. Killed
// and reaped on destruction if it is still running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  // Runs argv[0], looked up on PATH.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Write(const std::string& text);
  void CloseInput();
  // The exit code once it has ended, -1 when it did not end in time or was
  // ended by a signal.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // What it has written so far.
  std::string Output();
  std::string Errors();
  // Waits until its standard error holds text.
  bool WaitForErrors(
      const std::string& text,
      std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  void Reap();
  std::thread Drain(int fd, std::string& into);

  pid_t pid_ = -1;
  int in_ = -1;
  int status_ = -1;
  std::mutex mutex_;  // guards out_ and err_
  std::string out_, err_;
  std::thread outReader_, errReader_;
};

// Runs a command to its end; its exit code, -1 when it could not run.
int RunCommand(const std::vector<std::string>& argv);

}  // namespace test_support
