#pragma once
// Who listens on the service's port. A program of another user there would be shown as our
// service and sent the profile's cookies and storage for its origin (neither is scoped by
// port), so only a listener of the user running the launcher is ever taken as the service.
#include <cstdint>

namespace vyn::os {

enum class ListenerOwner {
  this_user,   // every socket that takes connections to 127.0.0.1:port is this user's
  other_user,  // at least one of them belongs to someone else
  unknown,     // none was found, or its owner cannot be told
  // The system keeps no owners of sockets at all: it cannot attribute even a socket of
  // this process (Wine 8 gives every socket process id 0), or does not list the socket at all
  // (Wine 10 lists its own programs' sockets only). Never on Windows or Linux.
  not_kept,
};

// Looks at every listening TCP socket that a connection to 127.0.0.1:port can reach: bound
// to 127.0.0.1 or to the wildcard address, IPv4 or dual-stack IPv6.
ListenerOwner loopback_listener_owner(std::uint16_t port);

}  // namespace vyn::os
