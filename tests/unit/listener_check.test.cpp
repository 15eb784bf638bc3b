// The check before a listener is taken for the service: the decision, from what the system
// reported, as one table on every platform; then the whole look on real sockets of this
// process. Another user's listener on real sockets is a Linux case (tests/unit/posix): only
// root can make one.
#include "ready/listener_check.h"

#include <gtest/gtest.h>

#include "support/listener.h"

namespace vyn {
namespace {

TEST(ListenerCheck, OnlyRowsThatAreAllThisUsersAreTaken) {
  const struct {
    const char* what;
    os::ListenerRows rows;
    bool answers;
    ListenerVerdict verdict;
  } cases[] = {
      {"a row of this user", {.this_user = 1, .others = 0}, true, ListenerVerdict::taken},
      {"rows of this user (IPv4 and IPv6)", {.this_user = 2, .others = 0}, true, ListenerVerdict::taken},
      // The table is the word: a listener it names is one, whatever one connection did.
      {"a row of this user, no answer", {.this_user = 1, .others = 0}, false, ListenerVerdict::taken},
      {"a row of another user", {.this_user = 0, .others = 1}, true, ListenerVerdict::another_users},
      {"rows of this user and of another", {.this_user = 1, .others = 1}, true, ListenerVerdict::another_users},
      {"a row of another user, no answer", {.this_user = 0, .others = 1}, false, ListenerVerdict::another_users},
      {"no row, but something answers", {}, true, ListenerVerdict::cannot_tell},
      {"no row, and nothing answers", {}, false, ListenerVerdict::none},
  };
  for (const auto& c : cases) EXPECT_EQ(judge_listener(c.rows, c.answers), c.verdict) << c.what;
}

TEST(ListenerCheck, OurOwnListenerIsTakenAndNoListenerIsNot) {
  test::Listener own;
  ASSERT_TRUE(own.ok());
  const auto rows = os::loopback_listener_rows(own.port());
  EXPECT_EQ(rows.this_user, 1u);
  EXPECT_EQ(rows.others, 0u);
  EXPECT_EQ(look_at_listener(own.port()), ListenerVerdict::taken);
  EXPECT_TRUE(listener_taken_for_service(own.port()));
  const auto port = own.port();
  own.close();
  EXPECT_EQ(os::loopback_listener_rows(port), os::ListenerRows{});
  EXPECT_EQ(look_at_listener(port), ListenerVerdict::none);
  EXPECT_FALSE(listener_taken_for_service(port));
}

}  // namespace
}  // namespace vyn
