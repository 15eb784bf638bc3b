#pragma once
// The launcher's end of a pipe that a child writes into. It is never inherited: only the
// write end goes to the child, so the pipe reports its end once every writer has gone.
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
  PipeReader(PipeReader&& other) noexcept : native_(other.native_), open_(std::exchange(other.open_, false)) {}
  PipeReader& operator=(PipeReader&& other) noexcept {
    if (this != &other) {
      close();
      native_ = other.native_;
      open_ = std::exchange(other.open_, false);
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

  void close();

 private:
  std::intptr_t native_ = 0;  // POSIX: the descriptor; Windows: the HANDLE
  bool open_ = false;
};

}  // namespace vyn::os
