#pragma once
// The service's standard error, read for the whole run on a thread of its own into a
// StderrTail, so that whatever the service writes, and however fast, never blocks it.
#include <array>
#include <memory>
#include <mutex>

#include "launcher/stderr_tail.h"
#include "os/pipe_reader.h"

namespace vyn {

class StderrReader {
 public:
  // Starts the detached reading thread, which shares the returned reader and ends when
  // every write end of the pipe has closed. A thread that cannot be created stops the
  // program.
  static std::shared_ptr<StderrReader> start(os::PipeReader pipe);

  explicit StderrReader(os::PipeReader pipe) : pipe_(std::move(pipe)) {}

  // Everything written so far, also what is still in the pipe: after the service has
  // ended, the snapshot holds all it wrote, even while another process keeps the pipe
  // open.
  StderrTail::Snapshot snapshot();

 private:
  // Moves what is in the pipe now into the tail; true once the pipe has ended.
  bool drain();
  void run();

  std::mutex reading_;  // one reader at a time, so the tail keeps the pipe's order
  os::PipeReader pipe_;
  bool ended_ = false;
  std::array<char, 64 * 1024> buffer_;
  StderrTail tail_;
};

}  // namespace vyn
