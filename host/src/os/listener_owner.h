#pragma once
// Who listens on the service's port, as the system's own socket table names them. A program
// of another user there would be shown as our service and sent the profile's cookies and
// storage for its origin (neither is scoped by port), so what is taken as the service is
// decided from these rows alone (ready/listener_check.h).
#include <cstdint>

namespace vyn::os {

// The table's rows for every listening TCP socket that a connection to 127.0.0.1:port can
// reach: bound to 127.0.0.1 or to the wildcard address, IPv4 or dual-stack IPv6.
struct ListenerRows {
  unsigned this_user = 0;  // rows whose owner is the user running the launcher
  unsigned others = 0;     // rows of another user, or whose owner cannot be read
  bool operator==(const ListenerRows&) const = default;
};

// A table that cannot be read gives no rows: nothing is then known of any listener.
ListenerRows loopback_listener_rows(std::uint16_t port);

}  // namespace vyn::os
