// The ordinary termination signals are an exit request, exactly as closing the window: the
// service's whole tree ends and the loop ends with 0. The headless shell runs the same
// handling as the window shells, so the launcher's own process gets the real signals here.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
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
  int second;  // 0: none; else sent while the first one's exit request is being handled
};

// True once `signal` is no longer pending for this process: it has been delivered.
bool delivered_within(int signal, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    if (!sigismember(&pending, signal)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

class TerminationSignals : public testing::TestWithParam<Case> {};

TEST_P(TerminationSignals, EndTheServiceTreeAndTheLoopWithStatusZero) {
  const auto [first, second] = GetParam();
  test::TempDir app("vyn signal");
  test::EscapingTree tree(app.path());
  // The second signal goes out from inside the handling of the first exit request, just
  // before its shutdown, and that shutdown starts only once the second request is queued
  // behind it: a second request during the shutdown, never one merged with the first.
  std::atomic<test::LauncherRun*> running{nullptr};
  std::atomic<bool> second_queued{false};
  bool second_sent = false;
  auto before = [&](const shell::AppHandle&, shell::RunEvent& event) {
    if (!second || second_sent || event.kind() != shell::RunEvent::Kind::exit_requested) return;
    second_sent = true;
    const auto* run = running.load();
    if (!run || ::kill(::getpid(), second) != 0) return;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (run->exit_requests_posted() < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    second_queued = run->exit_requests_posted() >= 2;
  };
  test::LauncherRun launcher(app.path(), test::closed_port(), before);
  running = &launcher;
  for (const char* role : {"service", "daemon", "orphan", "churn"}) ASSERT_TRUE(tree.wait_for(role, 30s)) << role;
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ASSERT_TRUE(handled(s)) << strsignal(s) << " is not handled";

  ASSERT_EQ(::kill(::getpid(), first), 0);
  const auto code = launcher.wait_end(60s);
  ASSERT_TRUE(code.has_value()) << "the loop did not end";
  EXPECT_EQ(*code, 0);
  if (second) {
    EXPECT_TRUE(second_queued) << strsignal(second) << " did not reach the loop while the first request was handled";
  }
  EXPECT_EQ(launcher.exit_requests_posted(), second ? 2u : 1u);
  const auto events = launcher.events();
  EXPECT_EQ(std::ranges::count(events, shell::RunEvent::Kind::exit_requested), 1);
  EXPECT_EQ(events.back(), shell::RunEvent::Kind::loop_exit);
  const auto left = tree.running_after(10s);
  EXPECT_TRUE(left.empty()) << left.size() << " processes of the tree still run";

  // A signal after the loop has ended changes nothing either: it is delivered, still
  // handled, and this program is still here to check it.
  ASSERT_EQ(::kill(::getpid(), first), 0);
  EXPECT_TRUE(delivered_within(first, 30s));
  EXPECT_TRUE(handled(first));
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
