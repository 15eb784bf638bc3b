#pragma once
// The listening sockets of the kernel's tables /proc/net/tcp and /proc/net/tcp6, as far as
// the owner check needs them.
#include <sys/types.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace vyn::os {

enum class TcpTable { v4, v6 };

// The owners' user ids of the sockets in `table` (the text of /proc/net/tcp or tcp6) that
// listen on `port` where a connection to 127.0.0.1 reaches them: 127.0.0.1 or 0.0.0.0;
// in tcp6 also :: and ::ffff:127.0.0.1. Lines that cannot be read are skipped.
std::vector<uid_t> loopback_listener_uids(std::string_view table, TcpTable kind, std::uint16_t port);

}  // namespace vyn::os
