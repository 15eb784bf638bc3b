#pragma once
// Whether what listens on the service port may be taken for the service.
#include <cstdint>

namespace vyn {

// Only a program of the user running the launcher: another user's would be shown as our
// service and sent the profile's cookies and storage of its origin, which are not kept
// apart by port. One whose owner cannot be told is not taken either. A system that keeps
// no owners of sockets at all (Wine) cannot tell anyone's: there, as before this check
// existed, any listener counts.
bool listener_taken_for_service(std::uint16_t port);

}  // namespace vyn
