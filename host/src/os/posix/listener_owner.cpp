#include "os/listener_owner.h"

#include <unistd.h>

#include <algorithm>

#include "os/posix/listening_sockets.h"
#include "os/read_file.h"

namespace vyn::os {

ListenerOwner loopback_listener_owner(std::uint16_t port) {
  std::vector<uid_t> uids;
  for (const auto& [file, kind] : {std::pair{"/proc/net/tcp", TcpTable::v4}, std::pair{"/proc/net/tcp6", TcpTable::v6}}) {
    // A kernel without IPv6 has no tcp6; one without /proc cannot tell anything.
    const auto text = read_file(file);
    if (!text) continue;
    const auto found = loopback_listener_uids(*text, kind, port);
    uids.insert(uids.end(), found.begin(), found.end());
  }
  if (uids.empty()) return ListenerOwner::unknown;
  // The kernel records the socket's owner as the effective user id of its creator.
  const uid_t self = ::geteuid();
  return std::ranges::all_of(uids, [self](uid_t uid) { return uid == self; }) ? ListenerOwner::this_user
                                                                                  : ListenerOwner::other_user;
}

}  // namespace vyn::os
