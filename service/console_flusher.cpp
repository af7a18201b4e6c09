#include "service/console_flusher.h"

#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>

#include <cstdio>

namespace service {
namespace {

void FlushPendingOutput() {
  // Under the stream's lock, as every console line is written.
  flockfile(stdout);
  if (__fpending(stdout) > 0) fflush_unlocked(stdout);
  funlockfile(stdout);
}

}  // namespace

ConsoleFlusher::ConsoleFlusher(std::chrono::milliseconds interval)
    : interval_(interval) {
  // The service's controls arrive as signals on the main thread: this
  // thread starts with every signal blocked, so that it never takes one.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  thread_ = std::thread([this] { Loop(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ConsoleFlusher::~ConsoleFlusher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_one();
  thread_.join();
  FlushPendingOutput();
}

void ConsoleFlusher::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_.wait_for(lock, interval_, [this] { return stopping_; })) {
    FlushPendingOutput();
  }
}

}  // namespace service
