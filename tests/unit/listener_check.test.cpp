// The check before a listener is taken for the service, on real sockets of this process.
// Another user's listener is a Linux case (tests/unit/posix): only root can make one.
#include "ready/listener_check.h"

#include <gtest/gtest.h>

#include <iostream>

#include "os/listener_owner.h"
#include "support/listener.h"

namespace vyn {
namespace {

TEST(ListenerCheck, OurOwnListenerIsTakenAndNoListenerIsNot) {
  test::Listener own;
  ASSERT_TRUE(own.ok());
  const auto owner = os::loopback_listener_owner(own.port());
#ifdef _WIN32
  // Windows names our process; Wine 8 names none for any socket, ours included.
  EXPECT_TRUE(owner == os::ListenerOwner::this_user || owner == os::ListenerOwner::not_kept) << int(owner);
  if (owner == os::ListenerOwner::not_kept) std::cout << "[ note     ] this system keeps no owners of sockets\n";
#else
  EXPECT_EQ(owner, os::ListenerOwner::this_user);
#endif
  EXPECT_TRUE(listener_taken_for_service(own.port()));
  const auto port = own.port();
  own.close();
  EXPECT_EQ(os::loopback_listener_owner(port), os::ListenerOwner::unknown);
  EXPECT_FALSE(listener_taken_for_service(port));
}

}  // namespace
}  // namespace vyn
