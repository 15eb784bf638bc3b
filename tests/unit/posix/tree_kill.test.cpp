// The shutdown against a service tree that tries every way out (see escaping-tree): a
// daemon with no link back, a grandchild adopted during the run, and a process that keeps
// forking children into sessions of their own. Nothing may survive, and while the service
// runs the launcher reaps what it adopted without touching the service's own process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "launcher/service.h"
#include "launcher/vyn_process.h"
#include "posix/escaping_tree.h"
#include "support/listener.h"
#include "support/temp_dir.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;

std::string describe(const test::EscapingTree& tree, const std::vector<pid_t>& pids) {
  std::string text;
  for (pid_t pid : pids) text += " " + tree.role_of(pid) + "=" + std::to_string(pid);
  return text;
}

TEST(TreeKill, NothingOfAnEscapingTreeSurvivesTheShutdown) {
  // Several rounds: the churning process gives each shutdown another chance to miss a
  // child forked at the wrong moment.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test::TempDir app("vyn escaping tree");
    test::EscapingTree tree(app.path());
    auto child = start_service(app.path(), test::closed_port());
    ASSERT_TRUE(child.has_value()) << child.error().message;
    VynProcess process;
    process.hold(std::move(*child));
    const auto service = tree.wait_for("service", 30s);
    ASSERT_TRUE(service.has_value());
    EXPECT_EQ(service->pid, static_cast<pid_t>(*process.pid));
    for (const char* role : {"daemon", "orphan", "churn"}) EXPECT_TRUE(tree.wait_for(role, 30s)) << role;

    // Let the churn run a little, so that the shutdown meets it mid-fork.
    std::this_thread::sleep_for(300ms);
    stop_service(process);
    const auto left = tree.running_after(10s);
    EXPECT_TRUE(left.empty()) << "still running:" << describe(tree, left);
    // Nothing of the tree stays behind as a zombie either: everything that ended was reaped.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::vector<pid_t> unreaped;
    do {
      unreaped.clear();
      for (const auto& e : tree.entries())
        if (test::in_process_table(e.pid)) unreaped.push_back(e.pid);
      if (unreaped.empty()) break;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(unreaped.empty()) << "not reaped:" << describe(tree, unreaped);
    EXPECT_FALSE(process.child.held());
  }
}

TEST(TreeKill, AdoptedDescendantsAreReapedDuringTheRunButNeverTheServiceItself) {
  test::TempDir app("vyn adopted");
  test::EscapingTree tree(app.path());
  auto child = start_service(app.path(), test::closed_port());
  ASSERT_TRUE(child.has_value()) << child.error().message;
  VynProcess process;
  process.hold(std::move(*child));

  // Its parent ended at once, so the launcher adopted it.
  const auto adopted = tree.wait_for("adopted", 30s);
  ASSERT_TRUE(adopted.has_value());
  EXPECT_EQ(adopted->parent, ::getpid());
  const auto orphan = tree.wait_for("orphan", 30s);
  ASSERT_TRUE(orphan.has_value());
  EXPECT_EQ(orphan->parent, ::getpid());

  // It ends a second later and must not stay a zombie.
  ASSERT_TRUE(tree.wait_for("adopted-exit", 30s));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (test::in_process_table(adopted->pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(test::in_process_table(adopted->pid)) << "state " << test::process_state(adopted->pid).value_or('?');

  // The service's own process, ended by someone else, stays un-reaped: its id still names
  // it until the shutdown, so nothing can signal a stranger that got the id.
  const auto service = static_cast<pid_t>(*process.pid);
  ASSERT_EQ(::kill(service, SIGKILL), 0);
  const auto zombie_by = std::chrono::steady_clock::now() + 10s;
  while (test::process_state(service) != 'Z' && std::chrono::steady_clock::now() < zombie_by)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(test::process_state(service), 'Z');
  std::this_thread::sleep_for(1s);  // time for a reaper that wrongly took it
  EXPECT_EQ(test::process_state(service), 'Z');
  EXPECT_TRUE(process.child.held());

  stop_service(process);
  EXPECT_FALSE(test::in_process_table(service));
  const auto left = tree.running_after(10s);
  EXPECT_TRUE(left.empty()) << "still running:" << describe(tree, left);
}

}  // namespace
}  // namespace vyn
