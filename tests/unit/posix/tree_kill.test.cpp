// The shutdown against a service tree that tries every way out (see escaping-tree): a
// daemon with no link back, a grandchild adopted during the run, and a process that keeps
// forking children into sessions of their own. Nothing may survive; while the service runs
// the guardian between the launcher and the service reaps what it adopted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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
    auto child = test::start_whole_service(app.path(), test::closed_port());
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

// The parent of `pid` as /proc tells it now; 0 when it is gone.
pid_t parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  char state = 0;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
}

// What `pkill -f` matches: the process's command line, its arguments joined by spaces.
std::string command_line_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ranges::replace(line, '\0', ' ');
  return line;
}

TEST(TreeKill, TheGuardianAdoptsAndReapsWhatLeavesItsParentAndReportsTheServicesEnd) {
  test::TempDir app("vyn adopted");
  test::EscapingTree tree(app.path());
  auto child = test::start_whole_service(app.path(), test::closed_port());
  ASSERT_TRUE(child.has_value()) << child.error().message;
  VynProcess process;
  process.hold(std::move(*child));

  // The launcher's child is the guardian; the service is the child of the guardian's
  // keeper, which is the guardian's own child.
  const auto service = static_cast<pid_t>(*process.pid);
  const pid_t keeper = parent_of(service);
  ASSERT_NE(keeper, 0);
  const pid_t guardian = parent_of(keeper);
  ASSERT_NE(guardian, 0);
  EXPECT_NE(keeper, ::getpid());
  EXPECT_NE(guardian, ::getpid());
  EXPECT_EQ(parent_of(guardian), ::getpid());
  // A kill by the launcher's name, on process names or on full command lines (pkill -f
  // vyn-web), takes the outer guardian and never its keeper, which then ends the tree.
  EXPECT_NE(command_line_of(guardian).find("vyn-web-guardian"), std::string::npos) << command_line_of(guardian);
  EXPECT_EQ(command_line_of(keeper).find("vyn-web"), std::string::npos) << command_line_of(keeper);
  EXPECT_TRUE(command_line_of(keeper).starts_with("vyn-tree-keeper")) << command_line_of(keeper);

  // Its parent ended at once, so the keeper adopted it.
  const auto adopted = tree.wait_for("adopted", 30s);
  ASSERT_TRUE(adopted.has_value());
  EXPECT_EQ(adopted->parent, keeper);
  const auto orphan = tree.wait_for("orphan", 30s);
  ASSERT_TRUE(orphan.has_value());
  EXPECT_EQ(orphan->parent, keeper);

  // It ends a second later and must not stay a zombie.
  ASSERT_TRUE(tree.wait_for("adopted-exit", 30s));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (test::in_process_table(adopted->pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(test::in_process_table(adopted->pid)) << "state " << test::process_state(adopted->pid).value_or('?');

  // The service ended by someone else: the launcher learns how from the guardian.
  ASSERT_EQ(::kill(service, SIGKILL), 0);
  std::optional<os::ChildExit> ended;
  const auto reported_by = std::chrono::steady_clock::now() + 10s;
  while (!ended && std::chrono::steady_clock::now() < reported_by) {
    std::this_thread::sleep_for(10ms);
    std::lock_guard lock(process.mutex);
    ended = process.child.peek_exit();
  }
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->kind, os::ChildExit::Kind::signal);
  EXPECT_EQ(ended->value, static_cast<std::uint32_t>(SIGKILL));
  EXPECT_TRUE(process.child.held());
  EXPECT_EQ(test::process_state(guardian).value_or('?') == 'Z', false);

  stop_service(process);
  EXPECT_FALSE(process.child.held());
  EXPECT_FALSE(test::in_process_table(guardian));  // ended and reaped by the shutdown
  EXPECT_FALSE(test::in_process_table(keeper));
  const auto left = tree.running_after(10s);
  EXPECT_TRUE(left.empty()) << "still running:" << describe(tree, left);
  // A second exit request has nothing left to signal.
  stop_service(process);
}

// A descriptor of the launcher's without close-on-exec (a library may open one so) goes
// neither to the guardian nor to the service: the service has its three standard streams
// and nothing else.
TEST(TreeKill, TheServiceInheritsOnlyItsThreeStandardStreams) {
  test::TempDir app("vyn descriptors");
  test::EscapingTree tree(app.path());
  const auto marker = app.path() / "left open";
  const int leaked = ::open(marker.c_str(), O_CREAT | O_WRONLY, 0600);  // no O_CLOEXEC
  ASSERT_GE(leaked, 0);
  auto child = test::start_whole_service(app.path(), test::closed_port());
  ::close(leaked);
  ASSERT_TRUE(child.has_value()) << child.error().message;
  VynProcess process;
  process.hold(std::move(*child));
  ASSERT_TRUE(tree.wait_for("service", 30s));
  const auto service = static_cast<pid_t>(*process.pid);
  const auto listing = [](pid_t pid) {
    std::map<int, std::string> fds;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
      fds[std::stoi(e.path().filename().string())] = std::filesystem::read_symlink(e.path(), ec).string();
    return fds;
  };
  const auto fds = listing(service);
  std::vector<int> numbers;
  for (const auto& [fd, target] : fds) numbers.push_back(fd);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(fds.at(0), "/dev/null");
  EXPECT_EQ(fds.at(1), "/dev/null");
  EXPECT_TRUE(fds.at(2).starts_with("pipe:")) << fds.at(2);
  for (pid_t pid : {service, parent_of(service)})
    for (const auto& [fd, target] : listing(pid)) EXPECT_NE(target, marker.string()) << pid << " fd " << fd;
  stop_service(process);
}

}  // namespace
}  // namespace vyn
