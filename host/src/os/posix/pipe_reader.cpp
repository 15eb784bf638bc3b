#include "os/pipe_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include <cerrno>

namespace vyn::os {

// The eventfd is stored +1, so that 0 stays "none".
void PipeReader::wait() const {
  if (!open_) return;
  if (waker_.load() == 0) {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd >= 0) waker_.store(fd + 1);
  }
  const int wake_fd = static_cast<int>(waker_.load()) - 1;
  pollfd p[2] = {{static_cast<int>(native_), POLLIN, 0}, {wake_fd, POLLIN, 0}};
  // POLLHUP and POLLERR come back without being asked for: an ended pipe wakes us too.
  while (::poll(p, wake_fd >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {
  }
  if (wake_fd >= 0 && (p[1].revents & POLLIN)) {
    std::uint64_t count = 0;
    (void)!::read(wake_fd, &count, sizeof count);
  }
}

void PipeReader::wake() const {
  const auto stored = waker_.load();
  if (stored == 0) return;  // nobody has waited yet: the reader is still reading
  const std::uint64_t one = 1;
  (void)!::write(static_cast<int>(stored) - 1, &one, sizeof one);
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
  if (const auto stored = waker_.exchange(0); stored != 0) ::close(static_cast<int>(stored) - 1);
  open_ = false;
}

}  // namespace vyn::os
