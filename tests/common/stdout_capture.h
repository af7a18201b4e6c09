// Sends standard output to a file for a while and gives back what was
// written. Assert after Finish: a failure printed meanwhile would land in
// the file.
#pragma once

#include <cstddef>
#include <string>

namespace test_support {

class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Restores standard output and returns everything written to it.
  std::string Finish();
  // Waits until text has been written (and flushed) meanwhile.
  bool WaitFor(const std::string& text);

 private:
  std::string Written() const;

  int saved_ = -1;
  int file_ = -1;
};

// How often what occurs in text, without overlaps.
size_t CountOf(const std::string& text, const std::string& what);

}  // namespace test_support
