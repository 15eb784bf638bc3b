// The stage's stand-in service, a Windows program: Wine 10's socket table lists the
// sockets of Wine's own programs only, not those of the host's, so a service that the
// launcher under Wine is to take as its user's must listen inside Wine, as on Windows.
// (socket_rows.cpp checks that Wine still leaves the host's sockets out.)
//   service-in-wine PORT FILE   listens on 127.0.0.1:PORT (0: a port of the system's
//                               choice), then writes the port to FILE and takes
//                               connections until it is ended; each is read until its
//                               peer closes it.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 3;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
  int length = sizeof address;
  // The stage starts it again on the same port after each restart of Wine's server, which
  // ends it, maybe with a connection open: the port may still hold that one's wait state.
  BOOL reuse = TRUE;
  if (s != INVALID_SOCKET) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(s, SOMAXCONN) != 0 || getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 4;
  // Written whole under another name first: whoever waits for the file reads a port.
  const std::string file = argv[2], part = file + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return 5;
  std::fprintf(f, "%u\n", ntohs(address.sin_port));
  std::fclose(f);
  if (!MoveFileExA(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) return 6;
  for (;;) {
    const SOCKET c = accept(s, nullptr, nullptr);
    if (c == INVALID_SOCKET) continue;
    // The launcher's probes close first, which leaves no wait state on this side's port.
    std::thread([c] {
      char buffer[512];
      while (recv(c, buffer, sizeof buffer, 0) > 0) {
      }
      closesocket(c);
    }).detach();
  }
}
