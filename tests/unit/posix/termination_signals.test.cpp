// The ordinary termination signals are an exit request, exactly as closing the window: the
// service's whole tree ends and the loop ends with 0. The headless shell runs the same
// handling as the window shells, so the launcher's own process gets the real signals here.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "posix/escaping_tree.h"
#include "support/launcher_run.h"
#include "support/listener.h"
#include "support/temp_dir.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

// Sending a signal whose default action still applies would end the test program itself.
bool handled(int signal) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
}

struct Case {
  int first;
  int second;  // 0: none; else sent right behind the first, while that shutdown runs
};

class TerminationSignals : public testing::TestWithParam<Case> {};

TEST_P(TerminationSignals, EndTheServiceTreeAndTheLoopWithStatusZero) {
  const auto [first, second] = GetParam();
  test::TempDir app("vyn signal");
  test::EscapingTree tree(app.path());
  test::LauncherRun launcher(app.path(), test::closed_port());
  for (const char* role : {"service", "daemon", "orphan", "churn"}) ASSERT_TRUE(tree.wait_for(role, 30s)) << role;
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ASSERT_TRUE(handled(s)) << strsignal(s) << " is not handled";

  ASSERT_EQ(::kill(::getpid(), first), 0);
  if (second) {
    ASSERT_EQ(::kill(::getpid(), second), 0);
  }
  const auto code = launcher.wait_end(60s);
  ASSERT_TRUE(code.has_value()) << "the loop did not end";
  EXPECT_EQ(*code, 0);
  const auto events = launcher.events();
  EXPECT_EQ(std::ranges::count(events, shell::RunEvent::Kind::exit_requested), 1);
  EXPECT_EQ(events.back(), shell::RunEvent::Kind::loop_exit);
  const auto left = tree.running_after(10s);
  EXPECT_TRUE(left.empty()) << left.size() << " processes of the tree still run";

  // A signal after the loop has ended changes nothing either: still handled, and this
  // program is still here to check it.
  EXPECT_TRUE(handled(first));
  ASSERT_EQ(::kill(::getpid(), first), 0);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(launcher.wait_end(1s).has_value());
}

INSTANTIATE_TEST_SUITE_P(Each, TerminationSignals,
                         testing::Values(Case{SIGTERM, 0}, Case{SIGINT, 0}, Case{SIGHUP, 0}, Case{SIGQUIT, 0},
                                         Case{SIGTERM, SIGHUP}, Case{SIGINT, SIGQUIT}),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = sigabbrev_np(info.param.first);
                           if (info.param.second) name += std::string("Then") + sigabbrev_np(info.param.second);
                           return name;
                         });

}  // namespace
}  // namespace vyn
