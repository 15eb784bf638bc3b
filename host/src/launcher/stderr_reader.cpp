#include "launcher/stderr_reader.h"

#include <system_error>
#include <thread>

#include "os/fatal.h"

namespace vyn {

std::shared_ptr<StderrReader> StderrReader::start(os::PipeReader pipe) {
  auto reader = std::make_shared<StderrReader>(std::move(pipe));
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

bool StderrReader::drain() {
  std::lock_guard lock(reading_);
  while (!ended_) {
    const auto chunk = pipe_.read_now(buffer_);
    if (chunk.size > 0) tail_.append(std::string_view(buffer_.data(), chunk.size));
    ended_ = chunk.ended;
    if (chunk.size == 0) break;
  }
  return ended_;
}

void StderrReader::run() {
  // Waiting takes nothing out of the pipe, so a snapshot taken meanwhile drains it in order.
  do pipe_.wait();
  while (!drain());
  // Closed here only: this thread may be waiting on the pipe until then.
  std::lock_guard lock(reading_);
  pipe_.close();
}

StderrTail::Snapshot StderrReader::snapshot() {
  drain();
  return tail_.snapshot();
}

}  // namespace vyn
