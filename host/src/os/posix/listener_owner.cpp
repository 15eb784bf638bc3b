#include "os/listener_owner.h"

#include <unistd.h>

#include "os/posix/listening_sockets.h"
#include "os/read_file.h"

namespace vyn::os {

ListenerRows loopback_listener_rows(std::uint16_t port) {
  // The kernel records the socket's owner as the effective user id of its creator.
  const uid_t self = ::geteuid();
  ListenerRows rows;
  for (const auto& [file, kind] : {std::pair{"/proc/net/tcp", TcpTable::v4}, std::pair{"/proc/net/tcp6", TcpTable::v6}}) {
    // A kernel without IPv6 has no tcp6; one without /proc names no one.
    const auto text = read_file(file);
    if (!text) continue;
    for (uid_t uid : loopback_listener_uids(*text, kind, port)) ++(uid == self ? rows.this_user : rows.others);
  }
  return rows;
}

}  // namespace vyn::os
