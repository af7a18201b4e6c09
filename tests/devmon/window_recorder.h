// What the device window did, in order: the callbacks it called and the
// launches it asked for (the launch is replaced by a recorder at link
// time), each with the number of key library calls made before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace window_test {

struct Step {
  std::string what;  // "arrival", "removal" or "launch"
  const void* context = nullptr;
  std::string text;  // the launch's text
  int32_t mode = 0;  // the launch's mode
  size_t key_calls_before = 0;
};

void ResetSteps();
std::vector<Step> Steps();

// The device event callbacks of the window under test.
void RecordArrival(void* context);
void RecordRemoval(void* context);

}  // namespace window_test
