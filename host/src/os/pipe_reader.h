#pragma once
// The launcher's end of a pipe that a child writes into. It is never inherited: only the
// write end goes to the child, so the pipe reports its end once every writer has gone.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace vyn::os {

class PipeReader {
 public:
  struct Chunk {
    std::size_t size = 0;
    bool ended = false;  // every write end is closed and everything was read
  };

  PipeReader() = default;
  explicit PipeReader(std::intptr_t native) : native_(native), open_(true) {}
  // Moved only before anyone waits on it.
  PipeReader(PipeReader&& other) noexcept
      : native_(other.native_), open_(std::exchange(other.open_, false)), waker_(other.waker_.exchange(0)) {}
  PipeReader& operator=(PipeReader&& other) noexcept {
    if (this != &other) {
      close();
      native_ = other.native_;
      open_ = std::exchange(other.open_, false);
      waker_ = other.waker_.exchange(0);
    }
    return *this;
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { close(); }

  bool is_open() const { return open_; }

  // Blocks until there is something to read or every write end has closed, and takes
  // nothing out of the pipe: whoever reads next, under whatever lock, gets all of it.
  void wait() const;

  // What is in the pipe right now, without waiting for more.
  Chunk read_now(std::span<char> buffer);

  // From any thread: a wait() in progress (or the next one) returns soon, whether or not
  // anything arrived. Touches no I/O of the pipe itself, so it never queues behind a read.
  // Windows can only cancel a wait already under way: a caller that must be sure repeats it.
  void wake() const;

  void close();

 private:
  std::intptr_t native_ = 0;  // POSIX: the descriptor; Windows: the HANDLE
  bool open_ = false;
  // Made by the first wait(): POSIX, an eventfd polled beside the pipe; Windows, a handle
  // of the waiting thread, whose blocked read CancelSynchronousIo ends. 0 = none yet.
  mutable std::atomic<std::intptr_t> waker_{0};
};

}  // namespace vyn::os
