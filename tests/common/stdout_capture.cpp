#include "tests/common/stdout_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace test_support {

StdoutCapture::StdoutCapture() {
  std::fflush(stdout);
  char path[] = "/tmp/gateway_stdout_XXXXXX";
  file_ = mkstemp(path);
  if (file_ < 0) std::abort();
  unlink(path);
  saved_ = dup(STDOUT_FILENO);
  dup2(file_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
  Finish();
  if (file_ >= 0) close(file_);
}

std::string StdoutCapture::Finish() {
  if (saved_ < 0) return {};
  std::fflush(stdout);
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
  saved_ = -1;
  return Written();
}

bool StdoutCapture::WaitFor(const std::string& text) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (Written().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string StdoutCapture::Written() const {
  std::string written;
  char chunk[4096];
  ssize_t n;
  off_t at = 0;
  while ((n = pread(file_, chunk, sizeof chunk, at)) > 0) {
    written.append(chunk, n);
    at += n;
  }
  return written;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

}  // namespace test_support
