#include "os/tcp_probe.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "os/unique_handle.h"

namespace vyn::os {

namespace {

struct SocketTraits {
  using type = SOCKET;
  static type none() { return INVALID_SOCKET; }
  static bool valid(type s) { return s != INVALID_SOCKET; }
  static void close(type s) { closesocket(s); }
};

using Socket = UniqueHandle<SocketTraits>;

bool winsock_ready() {
  static const bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}

bool set_nonblocking(SOCKET s, bool on) {
  u_long mode = on ? 1 : 0;
  return ioctlsocket(s, FIONBIO, &mode) == 0;
}

}  // namespace

bool tcp_connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  if (!winsock_ready()) return false;
  // WSA_FLAG_NO_HANDLE_INHERIT: a child started while a probe is open never inherits it.
  Socket sock(WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  if (!sock) {
    // Older systems reject the flag: create it normally, then mark it non-inheritable.
    sock.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!sock) return false;
    if (!SetHandleInformation(reinterpret_cast<HANDLE>(sock.get()), HANDLE_FLAG_INHERIT, 0)) return false;
  }
  if (!set_nonblocking(sock.get(), true)) return false;

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int rc = connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int connect_error = rc == 0 ? 0 : WSAGetLastError();
  if (!set_nonblocking(sock.get(), false)) return false;
  if (rc == 0) return true;
  if (connect_error != WSAEWOULDBLOCK) return false;

  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(sock.get(), &writable);
  FD_SET(sock.get(), &failed);
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  timeval wait{static_cast<long>(us / 1'000'000), static_cast<long>(us % 1'000'000)};
  const int ready = select(0, nullptr, &writable, &failed, &wait);
  if (ready <= 0) return false;
  if (FD_ISSET(sock.get(), &writable)) return true;

  int pending = 0;
  int len = sizeof pending;
  if (getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &len) != 0) return false;
  return pending == 0;
}

}  // namespace vyn::os
