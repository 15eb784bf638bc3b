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
  run_watcher(page_script_sink(app.web_view()), listener.port(), {}, time.timing());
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
  run_watcher(page_script_sink(app.web_view()), port, {}, time.timing());
  ASSERT_TRUE(listener && listener->ok()) << "port " << port << " was taken meanwhile";
  EXPECT_EQ(scripts(app), std::vector<std::string>{navigation_call(port)});
  EXPECT_EQ(time.sleeps, 3);  // no further pause: the hand-over comes within one cycle
}

TEST(Watcher, ExactlyTheDeadlineIsNotYetOver) {
  test::HeadlessApp app;
  const auto port = test::closed_port();
  std::optional<test::Listener> listener;
  // start, then two failed probes: at exactly 180 s, then 1 ns later; the port opens in
  // the pause after that, so that the watcher, which goes on probing, ends.
  FakeTime time{{0s, 180s, 180s + 1ns}};
  time.on_sleep = [&](int n) {
    if (n == 2) listener.emplace(port);
  };
  run_watcher(page_script_sink(app.web_view()), port, {}, time.timing());
  ASSERT_TRUE(listener && listener->ok()) << "port " << port << " was taken meanwhile";
  EXPECT_EQ(scripts(app), (std::vector<std::string>{timeout_hook_call(), navigation_call(port)}));
  EXPECT_EQ(time.sleeps, 2);
  EXPECT_EQ(time.reads, 3u);
}

TEST(Watcher, ClockGoingBackwardsCountsAsNoTimeElapsed) {
  test::HeadlessApp app;
  const auto port = test::closed_port();
  std::optional<test::Listener> listener;
  // A wrapped or absolute difference would read an hour backwards as far past the deadline.
  FakeTime time{{0s, -1h, -1s, 179s, 181s}};
  time.on_sleep = [&](int n) {
    if (n == 4) listener.emplace(port);
  };
  run_watcher(page_script_sink(app.web_view()), port, {}, time.timing());
  ASSERT_TRUE(listener && listener->ok()) << "port " << port << " was taken meanwhile";
  EXPECT_EQ(scripts(app), (std::vector<std::string>{timeout_hook_call(), navigation_call(port)}));
  EXPECT_EQ(time.sleeps, 4);
}

// A first start whose download ends after the deadline: the time-out text shows at the
// first failed probe past 180 s, the watcher goes on, and the service that answers at
// 185 s gets the window.
TEST(Watcher, AServiceThatAnswersAfterTheTimeOutIsStillHandedOver) {
  test::HeadlessApp app;
  const auto port = test::closed_port();
  std::optional<test::Listener> listener;
  const auto start = Clock::now();
  auto elapsed = Clock::duration::zero();  // the fake clock: 700 ms per cycle, a probe and a pause
  std::optional<Clock::duration> timeout_shown_at;
  WatcherTiming timing;
  timing.now = [&] { return start + elapsed; };
  timing.sleep = [&](std::chrono::milliseconds pause) {
    EXPECT_EQ(pause, 300ms);
    if (!timeout_shown_at && !scripts(app).empty()) timeout_shown_at = elapsed;
    elapsed += 700ms;
    if (elapsed >= 185s && !listener) listener.emplace(port);
  };
  run_watcher(page_script_sink(app.web_view()), port, {}, timing);
  ASSERT_TRUE(listener && listener->ok()) << "port " << port << " was taken meanwhile";
  EXPECT_EQ(scripts(app), (std::vector<std::string>{timeout_hook_call(), navigation_call(port)}));
  ASSERT_TRUE(timeout_shown_at.has_value());
  EXPECT_GT(*timeout_shown_at, 180s);
  EXPECT_LE(*timeout_shown_at, 180s + 700ms);
  EXPECT_GE(elapsed, 185s);
  EXPECT_LT(elapsed, 185s + 700ms);  // handed over at the first probe after the port opened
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
  run_watcher(page_script_sink(app.web_view()), port, {}, time.timing());
  std::vector<std::string> expected(5, navigation_call(port));
  expected.push_back(timeout_hook_call());  // refused too, yet the watcher ended
  EXPECT_EQ(scripts(app), expected);
  for (const auto& r : app.control().evaluated()) EXPECT_EQ(r.answer, Eval::refused);
}

TEST(Watcher, FailedServiceIsShownAtOnceAndKeepsItsReasonOnThePage) {
  // The failure check answers from a script per probe that finds the port closed; the
  // port opens during the given pause, so that the watcher, which never gives up, ends.
  struct Case {
    const char* what;
    std::vector<Clock::duration> clock;
    std::vector<std::optional<std::string>> failure;
    int port_opens_in_pause;
    std::vector<std::string> expected;  // {port} stands for the navigation
    int checks;                         // how often the failure was asked
  };
  const std::string error = error_hook_call("vyn web 已退出（退出码 3）：boom");
  const Case cases[] = {
      {"failed at the first probe, then the deadline passes without the time-out display",
       {0s, 1s, 1000s}, {"vyn web 已退出（退出码 3）：boom"}, 3, {error, "{port}"}, 1},
      {"failed at the third probe: shown in that cycle", {0s, 1s, 2s, 3s, 1000s},
       {std::nullopt, std::nullopt, "vyn web 已退出（退出码 3）：boom"}, 4, {error, "{port}"}, 3},
      {"failed, then the port opens: still handed over", {0s, 1s, 2s, 3s, 1000s},
       {"vyn web 已退出（退出码 3）：boom"}, 2, {error, "{port}"}, 1},
      {"never failed (ended with 0, or still running): the time-out follows", {0s, 1s, 181s},
       {std::nullopt}, 3, {timeout_hook_call(), "{port}"}, 3},
      {"failed after the time-out: the reason replaces it", {0s, 181s},
       {std::nullopt, std::nullopt, "vyn web 已退出（退出码 3）：boom"}, 3, {timeout_hook_call(), error, "{port}"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::HeadlessApp app;
    const auto port = test::closed_port();
    std::optional<test::Listener> listener;
    FakeTime time{c.clock};
    time.on_sleep = [&](int n) {
      if (n == c.port_opens_in_pause) listener.emplace(port);
    };
    int checks = 0;
    const ServiceFailure failure = [&]() -> std::optional<std::string> {
      const auto i = std::min<std::size_t>(static_cast<std::size_t>(checks++), c.failure.size() - 1);
      return c.failure[i];
    };
    run_watcher(page_script_sink(app.web_view()), port, failure, time.timing());
    std::vector<std::string> expected;
    for (const auto& s : c.expected) expected.push_back(s == "{port}" ? navigation_call(port) : s);
    EXPECT_EQ(scripts(app), expected);
    EXPECT_EQ(checks, c.checks);
  }
}

TEST(Watcher, ClosedPortWithShortDeadlineTimesOutOnceInRealTime) {
  test::HeadlessApp app;
  const auto port = test::closed_port();
  std::optional<test::Listener> listener;
  WatcherTiming timing;
  timing.pause = 20ms;
  timing.deadline = 150ms;
  // Real pauses; once the time-out shows (and a few more probes have failed), the port
  // opens, so that the watcher, which goes on probing, ends.
  int after_timeout = 0;
  timing.sleep = [&](std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
    if (!scripts(app).empty() && ++after_timeout == 3) listener.emplace(port);
  };
  const auto start = Clock::now();
  run_watcher(page_script_sink(app.web_view()), port, {}, timing);
  const auto took = Clock::now() - start;
  ASSERT_TRUE(listener && listener->ok()) << "port " << port << " was taken meanwhile";
  EXPECT_EQ(scripts(app), (std::vector<std::string>{timeout_hook_call(), navigation_call(port)}));
  EXPECT_GT(took, 150ms);
  EXPECT_LT(took, 30s);  // it ends, however busy the machine; the exact instant is the fake clock's
}

}  // namespace
}  // namespace vyn
