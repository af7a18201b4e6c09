// Standard output is fully buffered when it is no terminal (the journal, a
// pipe), so that busy traffic costs a write only now and then. This keeps
// a quiet line from waiting for 64 KiB of others: whatever stands in the
// buffer reaches the output within one interval.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace service {

class ConsoleFlusher {
 public:
  explicit ConsoleFlusher(
      std::chrono::milliseconds interval = std::chrono::milliseconds(50));
  // Flushes once more and ends the thread.
  ~ConsoleFlusher();
  ConsoleFlusher(const ConsoleFlusher&) = delete;
  ConsoleFlusher& operator=(const ConsoleFlusher&) = delete;

 private:
  void Loop();

  const std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace service
