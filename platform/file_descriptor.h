// One owner for a file descriptor, and the write loop every writer needs.
#pragma once

#include <cstddef>

namespace platform {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over; this owner holds none afterwards.
  int Release();
  // Closes the held descriptor, if any, and holds fd instead.
  void Reset(int fd = -1);
  // Closes and reports whether close succeeded: for writers, whose data
  // may fail to reach the file only then.
  bool Close();

 private:
  int fd_ = -1;
};

// Writes every byte, retrying after signals and short writes.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace platform
