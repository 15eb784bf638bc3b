#pragma once
// Whether what listens on the service port may be taken for the service: only a program of
// the user running the launcher. Another user's would be shown as our service and sent the
// profile's cookies and storage of its origin, which are not kept apart by port.
#include <chrono>
#include <cstdint>

#include "os/listener_owner.h"

namespace vyn {

enum class ListenerVerdict {
  taken,          // every row is this user's
  another_users,  // a row of another user, or of an owner that cannot be read
  cannot_tell,    // no row, yet something answers on the port
  none,           // no row, and nothing answers
};

// Decided from what the system reported and nothing else. The socket table lists every
// listening socket of every user, so one that answers without a row is no listener the
// table vouches for: another user's that closed and opened its socket again around our look
// would read just so. It is refused as another user's is.
ListenerVerdict judge_listener(os::ListenerRows rows, bool answers);

struct ListenerLook {
  // A listener that answers without a row is looked up again this many times in all: the
  // look and the connection are two moments, and a listener of ours may have been made
  // again between them.
  unsigned looks = 3;
  std::chrono::milliseconds pause{20};
  std::chrono::milliseconds connect_timeout{200};
};

// The socket table of the port, and whether anything answers there when the table names no
// one; looked at again as `look` says while that is all it can tell.
ListenerVerdict look_at_listener(std::uint16_t port, const ListenerLook& look = {});

// True only for the verdict `taken`.
bool listener_taken_for_service(std::uint16_t port);

}  // namespace vyn
