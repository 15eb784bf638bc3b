#include "launcher/stderr_reader.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "os/fatal.h"

namespace vyn {

namespace {

class PipeSource : public ByteSource {
 public:
  explicit PipeSource(os::PipeReader pipe) : pipe_(std::move(pipe)) {}
  void wait() override { pipe_.wait(); }
  void wake() override { pipe_.wake(); }
  os::PipeReader::Chunk read_now(std::span<char> buffer) override { return pipe_.read_now(buffer); }

 private:
  os::PipeReader pipe_;
};

}  // namespace

std::shared_ptr<StderrReader> StderrReader::start(os::PipeReader pipe) {
  return start(std::make_unique<PipeSource>(std::move(pipe)));
}

std::shared_ptr<StderrReader> StderrReader::start(std::unique_ptr<ByteSource> source) {
  auto reader = std::make_shared<StderrReader>(std::move(source));
  std::thread thread;
  // std::thread reports a refused thread creation by throwing; that is the one exception
  // we have to catch, and it is fatal.
  try {
    thread = std::thread([reader] { reader->run(); });
  } catch (const std::system_error& e) {
    os::fatal(std::string("cannot start the reader of the service's standard error: ") + e.what());
  }
  thread.detach();
  return reader;
}

void StderrReader::run() {
  for (;;) {
    bool ended = false;
    for (;;) {
      const auto chunk = source_->read_now(buffer_);
      if (chunk.size > 0) tail_.append(std::string_view(buffer_.data(), chunk.size));
      ended = chunk.ended;
      if (ended || chunk.size == 0) break;
    }
    {
      std::lock_guard lock(state_mu_);
      ++passes_;
      idle_ = !ended;
      ended_ = ended;
    }
    caught_up_.notify_all();
    if (ended) break;
    source_->wait();
    std::lock_guard lock(state_mu_);
    idle_ = false;
  }
  // Closed here only, on the one thread that reads it; under the lock, so that a snapshot's
  // wake() never meets a closed source.
  std::lock_guard lock(state_mu_);
  source_.reset();
}

StderrTail::Snapshot StderrReader::snapshot() {
  {
    std::unique_lock lock(state_mu_);
    // A pass under way may have found the pipe empty just before this call; only one that
    // starts after it has surely seen all that was written before.
    const auto wanted = passes_ + (idle_ ? 1 : 2);
    const auto deadline = std::chrono::steady_clock::now() + kCatchUpLimit;
    while (!ended_ && passes_ < wanted && std::chrono::steady_clock::now() < deadline) {
      // Repeated: on Windows a wake only lands once the thread is inside its wait.
      if (idle_ && source_) source_->wake();
      caught_up_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }
  return tail_.snapshot();
}

}  // namespace vyn
