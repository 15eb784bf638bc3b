#include "os/pipe_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vyn::os {

void PipeReader::wait() const {
  if (!open_) return;
  pollfd p{static_cast<int>(native_), POLLIN, 0};
  // POLLHUP and POLLERR come back without being asked for: an ended pipe wakes us too.
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// The descriptor is non-blocking (see start_hidden_with_error_pipe), so an empty pipe
// answers EAGAIN instead of waiting.
PipeReader::Chunk PipeReader::read_now(std::span<char> buffer) {
  if (!open_) return {0, true};
  for (;;) {
    const auto got = ::read(static_cast<int>(native_), buffer.data(), buffer.size());
    if (got > 0) return {static_cast<std::size_t>(got), false};
    if (got == 0) return {0, true};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {0, false};
    return {0, true};
  }
}

void PipeReader::close() {
  if (!open_) return;
  ::close(static_cast<int>(native_));
  open_ = false;
}

}  // namespace vyn::os
