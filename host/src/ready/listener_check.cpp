#include "ready/listener_check.h"

#include "os/listener_owner.h"

namespace vyn {

bool listener_taken_for_service(std::uint16_t port) {
  const auto owner = os::loopback_listener_owner(port);
  return owner == os::ListenerOwner::this_user || owner == os::ListenerOwner::not_kept;
}

}  // namespace vyn
