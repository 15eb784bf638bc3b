#include "os/tcp_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "os/posix/fd.h"

namespace vyn::os {

namespace {

bool set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

}  // namespace

bool tcp_connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  // SOCK_CLOEXEC: a child started while a probe is open never inherits the socket.
  const Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!sock) return false;
  if (!set_nonblocking(sock.get(), true)) return false;

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int rc = ::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int connect_errno = errno;
  if (!set_nonblocking(sock.get(), false)) return false;
  if (rc == 0) return true;
  if (connect_errno != EINPROGRESS) return false;

  pollfd pfd{sock.get(), POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&pfd, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;

  int pending = 0;
  socklen_t len = sizeof pending;
  if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &pending, &len) != 0) return false;
  return pending == 0;
}

}  // namespace vyn::os
