// The launcher against a port that a program of another user already holds: that program
// is neither shown nor taken for the service, and the page says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "posix/other_user_listener.h"
#include "ready/hook_calls.h"
#include "ready/listener_check.h"
#include "ready/watcher.h"
#include "shell/page_return.h"
#include "support/launcher_run.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;

TEST(PortHeldByOtherUser, NothingIsStartedOrShownAndThePageNamesThePort) {
  if (!test::can_listen_as_other_user()) GTEST_SKIP() << "only root can listen as another user";
  test::TempDir app("vyn port held");
  test::install_private_node(app.path());
  const auto port = test::closed_port();
  test::OtherUserListener other(port, test::ListenAt::ipv4_loopback);
  ASSERT_TRUE(other.ok());

  test::LauncherRun launcher(app.path(), port);
  // The setup hook has returned: it decided without waiting for anything.
  EXPECT_TRUE(launcher.has_script(port_taken_hook_call(port)));
  EXPECT_FALSE(fs::exists(app.path() / "workspace"));
  EXPECT_FALSE(launcher.process().pid.has_value());
  EXPECT_EQ(launcher.close(), 0);
  EXPECT_FALSE(launcher.has_script(navigation_call(port)));
  EXPECT_TRUE(std::ranges::none_of(launcher.scripts(), [](const auto& s) { return s.starts_with("window.__vynError"); }));
}

// What listens at the moment of the hand-over is checked again: a port that another user
// took after the start is not handed over to.
TEST(PortHeldByOtherUser, TheWatcherNeverHandsOverToIt) {
  if (!test::can_listen_as_other_user()) GTEST_SKIP() << "only root can listen as another user";
  const auto port = test::closed_port();
  test::OtherUserListener other(port, test::ListenAt::ipv4_any);
  ASSERT_TRUE(other.ok());
  std::vector<std::string> shown;
  run_watcher([&shown](std::string s) { shown.push_back(std::move(s)); return true; }, port);
  EXPECT_EQ(shown, std::vector<std::string>{port_taken_hook_call(port)});
}

// The window that lost its page does not go back to the service's address once another
// user holds the port: the page says so instead, as at the hand-over.
TEST(PortHeldByOtherUser, AWindowThatLostItsPageDoesNotGoBackToIt) {
  if (!test::can_listen_as_other_user()) GTEST_SKIP() << "only root can listen as another user";
  const auto port = test::closed_port();
  test::OtherUserListener other(port, test::ListenAt::ipv4_loopback);
  ASSERT_TRUE(other.ok());
  shell::ServiceOrigin origin;
  origin.set_port(port, listener_taken_for_service);
  shell::ShownPage shown("http://vyn.localhost/index.html");
  shown.navigated("http://127.0.0.1:" + std::to_string(port) + "/");
  std::vector<std::string> ran;
  shell::PendingScripts pending([&ran](const std::string& s) { ran.push_back(s); });
  shell::check_page_to_return_to(shown, pending, origin);
  pending.page_loaded();
  EXPECT_TRUE(shown.is_start_page());
  EXPECT_EQ(ran, std::vector<std::string>{port_taken_hook_call(port)});
}

}  // namespace
}  // namespace vyn
