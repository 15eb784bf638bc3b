#include "ready/watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "ready/hook_calls.h"
#include "setup_hook.h"
#include "support/headless_app.h"
#include "support/listener.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using shell::Eval;

// A clock that answers from a script of offsets to a fixed start (the last one repeats),
// and a sleep that only counts, so that no test waits for the real deadline.
struct FakeTime {
  std::vector<Clock::duration> offsets;
  std::size_t reads = 0;
  int sleeps = 0;
  std::function<void(int)> on_sleep = [](int) {};
  const Clock::time_point start = Clock::now();

  WatcherTiming timing() {
    WatcherTiming t;
    t.now = [this] {
      const auto i = std::min(reads++, offsets.size() - 1);
      return start + offsets[i];
    };
    t.sleep = [this](std::chrono::milliseconds pause) {
      EXPECT_EQ(pause, 300ms);
      on_sleep(++sleeps);
    };
    return t;
  }
};

std::vector<std::string> scripts(const test::HeadlessApp& app) {
  std::vector<std::string> out;
  for (const auto& r : app.control().evaluated()) out.push_back(r.script);
  return out;
}

TEST(Watcher, DefaultsAreTheProductsTiming) {
  const WatcherTiming t;
  EXPECT_EQ(t.pause, 300ms);
  EXPECT_EQ(t.connect_timeout, 400ms);
  EXPECT_EQ(t.deadline, 180s);
}

TEST(Watcher, NavigatesAtOnceWhenThePortIsAlreadyOpen) {
  test::HeadlessApp app;
  test::Listener listener;
  FakeTime time{{0s}};
  run_watcher(page_script_sink(app.web_view()), listener.port(), time.timing());
  EXPECT_EQ(scripts(app), std::vector<std::string>{navigation_call(listener.port())});
  EXPECT_EQ(time.sleeps, 0);  // no pause before the first probe
  // Issued from the watcher's thread, run on the loop's thread.
  ASSERT_TRUE(app.control().wait_for_runs(1, 2s));
  const auto record = app.control().evaluated().front();
  EXPECT_EQ(record.caller, std::this_thread::get_id());
  EXPECT_EQ(record.ran_on, app.loop_thread());
}

TEST(Watcher, NavigatesOnceThePortOpensInRealTime) {
  test::HeadlessApp app;
  const auto port = test::closed_port();
  start_watcher(page_script_sink(app.web_view()), port);  // real clock, real sleeps, its own thread
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(app.control().evaluated().empty());
  test::Listener listener(port);
  ASSERT_TRUE(listener.ok()) << "port " << port << " was taken meanwhile";
  // How soon is the fake clock's to say (below); a busy machine may take its time here.
  ASSERT_TRUE(app.control().wait_for_runs(1, 30s));
  EXPECT_EQ(scripts(app), std::vector<std::string>{navigation_call(port)});
}

TEST(Watcher, NavigatesAtTheFirstProbeAfterThePortOpens) {
  test::HeadlessApp app;
  const auto port = test::closed_port();
  std::optional<test::Listener> listener;
  // The port opens during the third pause; had the fourth probe missed it, the clock
  // would be past the deadline at once.
  FakeTime time{{0s, 1s, 2s, 3s, 1000s}};
  time.on_sleep = [&](int n) {
    if (n == 3) listener.emplace(port);
  };
  run_watcher(page_script_sink(app.web_view()), port, time.timing());
  ASSERT_TRUE(listener && listener->ok()) << "port " << port << " was taken meanwhile";
  EXPECT_EQ(scripts(app), std::vector<std::string>{navigation_call(port)});
  EXPECT_EQ(time.sleeps, 3);  // no further pause: the hand-over comes within one cycle
}

TEST(Watcher, ExactlyTheDeadlineIsNotYetOver) {
  test::HeadlessApp app;
  // start, then two failed probes: at exactly 180 s, then 1 ns later.
  FakeTime time{{0s, 180s, 180s + 1ns}};
  run_watcher(page_script_sink(app.web_view()), test::closed_port(), time.timing());
  EXPECT_EQ(scripts(app), std::vector<std::string>{timeout_hook_call()});
  EXPECT_EQ(time.sleeps, 1);
  EXPECT_EQ(time.reads, 3u);
}

TEST(Watcher, ClockGoingBackwardsCountsAsNoTimeElapsed) {
  test::HeadlessApp app;
  // A wrapped or absolute difference would read an hour backwards as far past the deadline.
  FakeTime time{{0s, -1h, -1s, 179s, 181s}};
  run_watcher(page_script_sink(app.web_view()), test::closed_port(), time.timing());
  EXPECT_EQ(scripts(app), std::vector<std::string>{timeout_hook_call()});
  EXPECT_EQ(time.sleeps, 3);
}

TEST(Watcher, RefusedNavigationIsRetriedAndNeverTimesOut) {
  test::HeadlessApp app;
  ASSERT_EQ(app.end(), 0);  // the loop is over: every evaluation is refused from now on
  test::Listener listener;
  const auto port = listener.port();
  FakeTime time{{0s, 1000s}};  // far past the deadline all along
  // After five refused hand-overs the port closes; the next probe fails and times out.
  time.on_sleep = [&](int n) {
    if (n == 5) listener.close();
  };
  run_watcher(page_script_sink(app.web_view()), port, time.timing());
  std::vector<std::string> expected(5, navigation_call(port));
  expected.push_back(timeout_hook_call());  // refused too, yet the watcher ended
  EXPECT_EQ(scripts(app), expected);
  for (const auto& r : app.control().evaluated()) EXPECT_EQ(r.answer, Eval::refused);
}

TEST(Watcher, ClosedPortWithShortDeadlineTimesOutOnceInRealTime) {
  test::HeadlessApp app;
  WatcherTiming timing;
  timing.pause = 20ms;
  timing.deadline = 150ms;
  const auto start = Clock::now();
  run_watcher(page_script_sink(app.web_view()), test::closed_port(), timing);
  const auto took = Clock::now() - start;
  EXPECT_EQ(scripts(app), std::vector<std::string>{timeout_hook_call()});
  EXPECT_GT(took, 150ms);
  EXPECT_LT(took, 30s);  // it ends, however busy the machine; the exact instant is the fake clock's
}

}  // namespace
}  // namespace vyn
