// The WebView2 window's recovery, without a runtime: the states of its web view through a
// recovery (when held scripts run is ScriptRelease's, tested on its own), and which
// browser exit lets a new environment be made.
#include <gtest/gtest.h>

#include <string>

#include "shell/webview2/browser_exits.h"
#include "shell/webview2/window_web_view.h"

namespace vyn::shell::webview2 {
namespace {

using State = WindowWebView::State;
using Clock = RecoveryPolicy::Clock;
constexpr auto kNormal = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL;
constexpr auto kFailed = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;

// A reload the runtime cut short (ScriptRelease) is the view's to send again; once the
// resends ran out, the view is settled as after any recovery: given up when the policy has.
TEST(WebView2Reload, AReloadCutShortIsSentAgainUntilTheResendsRunOut) {
  for (const bool given_up : {false, true}) {
    WindowWebView web(RecoveryLimits{.recoveries = given_up ? 0u : 3u});
    ASSERT_EQ(web.failed(PageFailure::page_lost, Clock::now()), RecoveryAction::reload);
    EXPECT_EQ(web.gives_up(), given_up);
    EXPECT_FALSE(web.navigation_ended({.error_page = true}).release);
    unsigned reloads = 0;
    AfterLoad after{.resend = true};
    while (after.resend && reloads <= ScriptRelease::kReloadResends) {
      ASSERT_EQ(web.state(), State::reload_requested) << "reload " << reloads;
      ASSERT_TRUE(web.send_reload());
      ++reloads;
      EXPECT_EQ(web.state(), State::reload_sent);
      after = web.navigation_ended({.cancelled = true});
    }
    EXPECT_TRUE(after.release) << "given up: " << given_up;
    EXPECT_EQ(reloads, ScriptRelease::kReloadResends + 1);
    EXPECT_EQ(web.state(), given_up ? State::given_up : State::live);
    EXPECT_FALSE(web.send_reload());
  }
}

TEST(WebView2Reload, TheStatesOfOneRecovery) {
  WindowWebView web;
  const auto t0 = Clock::now();
  EXPECT_EQ(web.state(), State::live);
  EXPECT_TRUE(web.navigation_ended({.success = true}).release);  // the first page
  EXPECT_FALSE(web.navigation_ended({.cancelled = true}).release);

  EXPECT_EQ(web.failed(PageFailure::page_lost, t0), RecoveryAction::reload);
  EXPECT_EQ(web.state(), State::reload_requested);
  EXPECT_FALSE(web.navigation_ended({.success = true}).release);  // what was loading before
  ASSERT_TRUE(web.send_reload());
  EXPECT_FALSE(web.send_reload());
  EXPECT_EQ(web.state(), State::reload_sent);
  web.document_started();
  EXPECT_EQ(web.state(), State::reload_loading);
  EXPECT_FALSE(web.navigation_ended({.success = false}).release);
  EXPECT_TRUE(web.navigation_ended({.success = true}).release);
  EXPECT_EQ(web.state(), State::live);

  // A new view: the old one's generation is no longer current, and failures wait for it.
  const unsigned before = web.next_generation();
  EXPECT_EQ(web.failed(PageFailure::engine_lost, t0), RecoveryAction::new_engine);
  EXPECT_EQ(web.state(), State::replacing);
  EXPECT_FALSE(web.current(before));
  EXPECT_EQ(web.failed(PageFailure::page_lost, t0), RecoveryAction::none);
  web.replaced();
  EXPECT_EQ(web.state(), State::live);

  // The fourth failure within five minutes still brings a page back, and then no more.
  EXPECT_EQ(web.failed(PageFailure::page_lost, t0), RecoveryAction::reload);
  EXPECT_EQ(web.failed(PageFailure::page_lost, t0), RecoveryAction::reload);
  EXPECT_TRUE(web.gives_up());
  ASSERT_TRUE(web.send_reload());
  web.document_started();
  EXPECT_TRUE(web.navigation_ended({.success = true}).release);
  EXPECT_EQ(web.state(), State::given_up);
  EXPECT_EQ(web.failed(PageFailure::engine_lost, t0), RecoveryAction::none);
  EXPECT_TRUE(web.navigation_ended({.success = true}).release);
}

// A log of the browser exits and waits, and which waits have run.
struct Exits {
  BrowserExits exits;
  std::string ran;
  BrowserExits::Id wait(std::uint32_t pid, char name) {
    return exits.wait(pid, [this, name] { ran += name; });
  }
};

TEST(WebView2BrowserExits, OnlyTheExitOfTheFailedBrowserLetsANewEnvironmentBeMade) {
  {
    // A hung page's view was replaced: its browser 100 shut down normally, and the new view
    // runs on 200. 200 fails: the normal exit of 100 says nothing about it.
    Exits e;
    e.exits.exited(kNormal, 100);
    e.exits.running(200);
    e.wait(200, 'a');
    EXPECT_EQ(e.ran, "");
    e.exits.exited(kNormal, 300);
    EXPECT_EQ(e.ran, "");
    e.exits.exited(kFailed, 200);
    EXPECT_EQ(e.ran, "a");
    e.exits.exited(kFailed, 200);  // told by a second environment of the same browser
    EXPECT_EQ(e.ran, "a");
  }
  {
    // The exit was told before the window asked: it runs at once, for one wait only.
    Exits e;
    e.exits.exited(kFailed, 200);
    e.wait(200, 'a');
    EXPECT_EQ(e.ran, "a");
    e.wait(200, 'b');
    EXPECT_EQ(e.ran, "a");
  }
  {
    // The system gave a new browser an id that an old one had: its old exit does not count.
    Exits e;
    e.exits.exited(kNormal, 100);
    e.exits.running(100);
    e.wait(100, 'a');
    EXPECT_EQ(e.ran, "");
    e.exits.exited(kFailed, 100);
    EXPECT_EQ(e.ran, "a");
  }
  {
    // Without the failed browser's id, only a failure exit of some browser counts.
    Exits e;
    e.wait(0, 'a');
    e.exits.exited(kNormal, 100);
    EXPECT_EQ(e.ran, "");
    e.exits.exited(kFailed, 200);
    EXPECT_EQ(e.ran, "a");
  }
  {
    // Two windows on the same browser; a wait that lasted too long runs once only.
    Exits e;
    e.wait(200, 'a');
    const auto b = e.wait(200, 'b');
    const auto c = e.wait(300, 'c');
    e.exits.give_up_waiting(c);
    EXPECT_EQ(e.ran, "c");
    e.exits.exited(kFailed, 200);
    EXPECT_EQ(e.ran, "cab");
    e.exits.give_up_waiting(b);
    e.exits.exited(kFailed, 300);
    EXPECT_EQ(e.ran, "cab");
  }
}

}  // namespace
}  // namespace vyn::shell::webview2
