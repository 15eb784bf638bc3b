/*
 * Runs the application on the headless shell, from builder to the end of the loop, and checks the
 * manifest it is built from. A Control made from the app before it is moved into run_loop queues
 * or sends events from outside, while on_run_event handles them as in the launcher. VynProcess is
 * the state shared by the setup hook, the handles and the handler.
 */
#include "lifecycle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app_manifest.h"
#include "launcher/vyn_process.h"
#include "shell/headless/headless.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using Kind = shell::RunEvent::Kind;

TEST(Lifecycle, EventsInOrderAndExitStatusZeroAfterTheLastWindowCloses) {
  // The launcher's own assembly, with a setup hook that records instead of starting things.
  std::thread::id hook_thread;
  // A pointer, so that the identity of the state can be compared after the loop, not just its
  // contents.
  VynProcess* state_seen_by_hook = nullptr;
  bool main_found = false;
  auto app = shell::Builder()
                 .manage<VynProcess>()
                 .setup([&](shell::App& a) -> Result<void> {
                   hook_thread = std::this_thread::get_id();
                   state_seen_by_hook = &a.handle().state<VynProcess>();
                   main_found = a.handle().window("main").has_value();
                   return {};
                 })
                 .build(app_manifest());
  ASSERT_TRUE(app.has_value());
  // The handle and the control are taken now because run_loop consumes the app; both are still
  // used after the move.
  const auto handle = app->handle();
  shell::headless::Control control(*app);
  std::vector<Kind> handled;
  std::thread::id handler_thread;
  // Both events are raised before the loop starts, so they must wait in its queue: ready still
  // comes first, then other, then the exit request from closing the window.
  control.raise_other();
  control.close_last_window();
  const int code = shell::headless::run_loop(std::move(*app), [&](const shell::AppHandle& h, shell::RunEvent& e) {
    handled.push_back(e.kind());
    handler_thread = std::this_thread::get_id();
    // Closing the last window asks for an exit without a code, unlike request_exit(3) in a later
    // test; the loop then ends with 0.
    if (e.kind() == Kind::exit_requested) {
      EXPECT_FALSE(e.exit_code().has_value());
    }
    on_run_event(h, e);
    // Checked after on_run_event, since it is the handler that could have held the exit back.
    EXPECT_FALSE(e.exit_prevented());
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(handled, (std::vector<Kind>{Kind::ready, Kind::other, Kind::exit_requested, Kind::loop_exit}));
  EXPECT_EQ(handler_thread, std::this_thread::get_id());
  EXPECT_EQ(hook_thread, std::this_thread::get_id());
  EXPECT_TRUE(main_found);
  // Nothing was started, so the exit request found no id and left the state as it was.
  ASSERT_NE(state_seen_by_hook, nullptr);
  EXPECT_FALSE(state_seen_by_hook->pid.has_value());
  // A handle from before the run still reaches the same state after the loop has ended.
  EXPECT_EQ(&handle.state<VynProcess>(), state_seen_by_hook);
}

TEST(Lifecycle, StateIsTheSameInstanceThroughAnyHandleAndThread) {
  auto app = shell::Builder().manage<VynProcess>().setup([](shell::App&) -> Result<void> { return {}; }).build(app_manifest());
  ASSERT_TRUE(app.has_value());
  auto* here = &app->handle().state<VynProcess>();
  VynProcess* there = nullptr;
  // The thread gets its own handle by value and is joined before the pointer is read, so there is
  // no race on it.
  std::thread([h = app->handle(), &there] { there = &h.state<VynProcess>(); }).join();
  EXPECT_EQ(here, there);
  // A write through one reference has to show through a fresh handle, which a copy per handle
  // would fail.
  here->pid = 812;
  EXPECT_EQ(app->handle().state<VynProcess>().pid, 812u);
}

TEST(Lifecycle, ExitRequestWithCodeEndsTheLoopWithThatCode) {
  auto app = shell::Builder().manage<VynProcess>().setup([](shell::App&) -> Result<void> { return {}; }).build(app_manifest());
  ASSERT_TRUE(app.has_value());
  shell::headless::Control control(*app);
  // Requested before the loop runs, so the code has to be kept until the loop takes up the
  // request.
  control.request_exit(3);
  EXPECT_EQ(shell::headless::run_loop(std::move(*app), on_run_event), 3);
  EXPECT_TRUE(control.loop_ended());
}

TEST(Lifecycle, ScriptsAreAcceptedWhileTheLoopRunsAndRefusedAfterwards) {
  auto app = shell::Builder().manage<VynProcess>().setup([](shell::App&) -> Result<void> { return {}; }).build(app_manifest());
  ASSERT_TRUE(app.has_value());
  shell::headless::Control control(*app);
  auto handle = app->handle();
  // The app moves into the closure, which must be mutable so that it can be moved on into
  // run_loop. This thread keeps only the handle and the control.
  std::thread loop([a = std::move(*app)]() mutable { shell::headless::run_loop(std::move(a), on_run_event); });
  std::optional<shell::Window> main;
  // The window appears at some moment after the other thread starts, so it is polled for; the
  // deadline turns a hang into a failure.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!(main = handle.window("main")) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  // The loop is ended and joined before FAIL returns from the test: destroying a thread that is
  // still joinable would terminate the whole test program.
  if (!main) {
    control.close_last_window();
    loop.join();
    FAIL() << "the main window did not appear within 10 s";
  }
  EXPECT_EQ(main->web_view.eval("1"), shell::Eval::accepted);
  // Accepted only says that the script was taken; this waits up to 2 s for one run to be counted
  // before the window is closed.
  EXPECT_TRUE(control.wait_for_runs(1, 2s));
  control.close_last_window();
  loop.join();
  // After the join the loop has surely ended, so the answer does not depend on timing. The window
  // object outlives the loop and must refuse, not crash.
  EXPECT_EQ(main->web_view.eval("2"), shell::Eval::refused);
}

using LifecycleDeathTest = testing::Test;

TEST_F(LifecycleDeathTest, RegisteringAStateTypeTwiceStopsTheProgram) {
  // This style starts the test program afresh for the death statement instead of only forking,
  // which matters as earlier tests have used threads.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(shell::Builder().manage<VynProcess>().manage<VynProcess>(), "registered twice");
}

TEST(Manifest, IdentityWindowAndAssets) {
  const auto m = app_manifest();
  EXPECT_EQ(m.product_name, "VYN Web");
  EXPECT_EQ(m.version, "1.0.0");
  EXPECT_EQ(m.identifier, "local.vynweb.wrapper");
  EXPECT_EQ(m.package.version, (SemVer{1, 0, 0}));
  EXPECT_EQ(m.package.description, "Desktop wrapper for vyn web (Talvane Harness)");
  EXPECT_EQ(m.package.package_name, "vyn-web");
  // ASSERT, not EXPECT: front() on an empty list is undefined, so the test must stop here.
  ASSERT_EQ(m.windows.size(), 1u);
  const auto& w = m.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Talvane Harness \xE2\x80\x94 vyn web");
  EXPECT_EQ(w.inner_size, (Size{1366, 850}));
  EXPECT_EQ(w.min_inner_size, (Size{980, 600}));
  EXPECT_FALSE(w.max_inner_size.has_value());
  EXPECT_TRUE(w.create_at_start && w.centered && w.resizable && w.decorations && w.visible && w.focus);
  EXPECT_TRUE(w.javascript && w.general_autofill && w.drag_drop);
  EXPECT_FALSE(w.devtools || w.zoom_hotkeys || w.browser_extensions || w.incognito);
  EXPECT_EQ(w.start_page, "index.html");
  ASSERT_EQ(m.assets.size(), 1u);
  EXPECT_NE(m.find_asset("/index.html"), nullptr);
  EXPECT_TRUE(m.security.capabilities.empty());
  EXPECT_FALSE(m.security.content_security_policy.has_value());
  EXPECT_FALSE(m.security.inject_shell_script_interface);
  EXPECT_GT(m.icon_png.size(), 8u);
  // The first 8 bytes are the PNG signature, compared as a string built from the range because the
  // icon is held as bytes.
  EXPECT_EQ(std::string(m.icon_png.begin(), m.icon_png.begin() + 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
}  // namespace vyn
