/*
 * Forks a child that drops root, listens on the requested address and then sleeps until it is
 * killed. A pipe ties the two together: the constructor blocks until the child writes one byte
 * after listen() or ends without writing. The destructor kills and reaps the child, so the port is
 * held for the object's lifetime.
 */
#include "posix/other_user_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vyn::test {
namespace {

// In the forked child of a threaded program: system calls only, then _exit.
[[noreturn]] void listen_as_nobody(std::uint16_t port, ListenAt at, int ready) {
  // The uid goes last: once it is given up, the process may no longer change its groups or gid.
  if (::setgroups(0, nullptr) != 0 || ::setgid(OtherUserListener::kNobody) != 0 ||
      ::setuid(OtherUserListener::kNobody) != 0)
    ::_exit(2);
  const bool v6 = at == ListenAt::ipv6_any || at == ListenAt::ipv6_loopback_only;
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (fd < 0) ::_exit(3);
  int rc;
  if (v6) {
    // Set either way, so that the system's default for new IPv6 sockets does not decide whether ::
    // also takes IPv4.
    const int only = at == ListenAt::ipv6_loopback_only ? 1 : 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    addr.sin6_addr = at == ListenAt::ipv6_any ? in6addr_any : in6addr_loopback;
    rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } else {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(at == ListenAt::ipv4_any ? INADDR_ANY : INADDR_LOOPBACK);
    rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0 || ::listen(fd, 16) != 0) ::_exit(4);
  const char byte = 1;
  if (::write(ready, &byte, 1) != 1) ::_exit(5);
  for (;;) ::pause();
}

}  // namespace

bool can_listen_as_other_user() { return ::geteuid() == 0; }

OtherUserListener::OtherUserListener(std::uint16_t port, ListenAt at) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  child_ = ::fork();
  if (child_ == 0) {
    ::close(fds[0]);
    listen_as_nobody(port, at, fds[1]);
  }
  ::close(fds[1]);
  char byte = 0;
  ssize_t n;
  do {
    n = ::read(fds[0], &byte, 1);
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  // A child that exits early closes the last write end, so read() returns 0 and ok_ stays false; a
  // failed fork ends the same way.
  ok_ = child_ > 0 && n == 1;
}

OtherUserListener::~OtherUserListener() {
  if (child_ <= 0) return;
  ::kill(child_, SIGKILL);
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace vyn::test
