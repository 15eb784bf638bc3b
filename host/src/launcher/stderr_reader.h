#pragma once
// The service's standard error, read for the whole run on a thread of its own into a
// StderrTail, so that whatever the service writes, and however fast, never blocks it.
//
// Only that thread ever touches the pipe. Windows serialises I/O on a synchronous pipe
// handle: a look into the pipe from another thread (PeekNamedPipe) would wait behind the
// reading thread's blocked ReadFile for as long as the service writes nothing.
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>

#include "launcher/stderr_tail.h"
#include "os/pipe_reader.h"

namespace vyn {

// What the reader reads: the service's pipe (os::PipeReader), or a stand-in in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Blocks until there is something to read or the source has ended; takes nothing.
  virtual void wait() = 0;
  // What is there right now, without waiting for more.
  virtual os::PipeReader::Chunk read_now(std::span<char> buffer) = 0;
  // From another thread: a wait() under way returns soon. A source that cannot do that
  // leaves a snapshot to its time limit.
  virtual void wake() {}
};

class StderrReader {
 public:
  // Starts the detached reading thread, which shares the returned reader and ends when
  // every write end of the pipe has closed. A thread that cannot be created stops the
  // program.
  static std::shared_ptr<StderrReader> start(os::PipeReader pipe);
  static std::shared_ptr<StderrReader> start(std::unique_ptr<ByteSource> source);

  explicit StderrReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

  // Everything written before the call. The reading thread is woken for one more read down
  // to empty that starts after the call, and the snapshot waits for it (bounded), so that
  // after the service has ended it holds all it wrote, even while another process keeps
  // the pipe open; it never waits for the pipe itself.
  StderrTail::Snapshot snapshot();
  // How long a snapshot waits for the reading thread at most; a busy machine may make it
  // return with less than all, never with anything else.
  static constexpr auto kCatchUpLimit = std::chrono::milliseconds(500);

 private:
  void run();

  std::unique_ptr<ByteSource> source_;  // the reading thread's alone
  std::array<char, 64 * 1024> buffer_;
  StderrTail tail_;

  std::mutex state_mu_;
  std::condition_variable caught_up_;
  bool idle_ = false;         // the thread found the source empty and waits on it
  bool ended_ = false;        // the source has ended (and is closed, or about to be)
  unsigned long passes_ = 0;  // reads of the source down to empty, so far
};

}  // namespace vyn
