// A first start that is stopped (Ctrl-Z in its terminal, a debugger) holds the claim but
// accepts nobody: its queue of waiting starts fills up. Every later start still ends by its
// own deadline with "no answer", however many come, instead of waiting for ever to be queued.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "os/instance_lock.h"

namespace vyn {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What one later start came to, and after how long; kept apart from the test's stack, so
// that a start that never ends (the fault this file is about) cannot touch freed memory.
struct Outcome {
  std::mutex mu;
  std::condition_variable done;
  std::optional<os::Claim> claim;
  Clock::duration took{};
};

// A real first start in a process of its own that stops itself: the claim is made here and
// the child keeps it (its copy of the listening socket), so that the child of this threaded
// program only has to stop.
pid_t stopped_first_start(const std::string& key) {
  auto claim = os::claim_instance(key, "", 1000ms);
  if (!std::holds_alternative<os::FirstInstance>(claim)) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  return pid;  // our copy of the claim goes here; the child's holds the address
}

TEST(InstanceLock, LaterStartsOfAStoppedFirstStartEachEndByTheirDeadline) {
  const std::string key = "test-stopped-" + std::to_string(Clock::now().time_since_epoch().count());
  const pid_t first = stopped_first_start(key);
  ASSERT_GT(first, 0) << "the first start did not claim the key";
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(first), &info, WSTOPPED | WNOWAIT), 0);

  // More than its queue holds (16): the later ones find it full.
  constexpr int kStarts = 20;
  constexpr auto kDeadline = 1500ms;
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (int i = 0; i < kStarts; ++i) {
    auto outcome = std::make_shared<Outcome>();
    outcomes.push_back(outcome);
    std::thread([outcome, key, kDeadline] {
      const auto start = Clock::now();
      auto claim = os::claim_instance(key, "later", kDeadline);
      std::lock_guard lock(outcome->mu);
      outcome->took = Clock::now() - start;
      outcome->claim = std::move(claim);
      outcome->done.notify_all();
    }).detach();
  }
  // Generous: the promise is the deadline itself, each start's time is checked below.
  const auto until = Clock::now() + kDeadline + 30s;
  int no_answer = 0;
  for (int i = 0; i < kStarts; ++i) {
    auto& o = *outcomes[static_cast<std::size_t>(i)];
    std::unique_lock lock(o.mu);
    if (!o.done.wait_until(lock, until, [&] { return o.claim.has_value(); })) {
      ADD_FAILURE() << "later start " << i << " still waits";
      continue;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(o.took);
    EXPECT_TRUE(std::holds_alternative<os::NoAnswer>(*o.claim)) << "later start " << i << ": " << o.claim->index();
    EXPECT_GE(took, kDeadline - 50ms) << "later start " << i << " gave up early";
    // The deadline is the promise; the slack is only for a busy machine's scheduling.
    EXPECT_LT(took, kDeadline + 5s) << "later start " << i << " outlived its deadline";
    no_answer += std::holds_alternative<os::NoAnswer>(*o.claim) ? 1 : 0;
    std::cout << "later start " << i << ": " << took.count() << " ms\n";
  }
  EXPECT_EQ(no_answer, kStarts);
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
}

}  // namespace
}  // namespace vyn
