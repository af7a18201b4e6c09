#include "tests/devmon/window_recorder.h"

#include <mutex>

#include "devmon/autorun_launch.h"
#include "tests/fakes/key_library_fake.h"

namespace window_test {
namespace {

struct Log {
  std::mutex mutex;
  std::vector<Step> steps;
};

Log& TheLog() {
  static Log log;
  return log;
}

void Add(Step step) {
  step.key_calls_before = fake::Calls().size();
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.steps.push_back(std::move(step));
}

}  // namespace

void ResetSteps() {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.steps.clear();
}

std::vector<Step> Steps() {
  Log& log = TheLog();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.steps;
}

void RecordArrival(void* context) { Add(Step{"arrival", context, "", 0, 0}); }
void RecordRemoval(void* context) { Add(Step{"removal", context, "", 0, 0}); }

}  // namespace window_test

namespace devmon {

bool LaunchAutoRunUrl(const char* text, int32_t launch_mode) {
  window_test::Add(window_test::Step{"launch", nullptr, text, launch_mode, 0});
  return true;
}

bool RunInConsoleSession(bool, const char*, const char*) { return false; }

}  // namespace devmon
