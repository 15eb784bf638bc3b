// The WebView2 window's recovery, without a runtime: where a reload stands whatever order
// the runtime's error page and our reload come in, and which browser exit lets a new
// environment be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/webview2/browser_exits.h"
#include "shell/webview2/window_web_view.h"

namespace vyn::shell::webview2 {
namespace {

using State = WindowWebView::State;
using Clock = RecoveryPolicy::Clock;
constexpr auto kNormal = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL;
constexpr auto kFailed = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;

// What the runtime does after a render process exited, one step at a time.
enum class Step { error_page_done, reload_sent, reload_cancelled, our_document, our_load_done };

struct Outcome {
  std::vector<bool> released;  // after each step
  unsigned reloads = 0;        // reloads sent, the first one included
  State state = State::live;
};

Outcome run(const std::vector<Step>& steps) {
  WindowWebView web;
  Outcome out;
  EXPECT_EQ(web.failed(PageFailure::page_lost, Clock::now()), RecoveryAction::reload);
  bool resend_due = false;
  for (Step step : steps) {
    WindowWebView::AfterLoad after;
    switch (step) {
      case Step::error_page_done:
        after = web.navigation_ended({.success = false, .error_page = true});
        break;
      case Step::reload_sent:
        if (web.send_reload()) ++out.reloads;
        resend_due = false;
        break;
      case Step::reload_cancelled:
        after = web.navigation_ended({.success = false, .cancelled = true});
        break;
      case Step::our_document:
        web.document_started();
        break;
      case Step::our_load_done:
        after = web.navigation_ended({.success = true});
        break;
    }
    resend_due = resend_due || after.resend;
    out.released.push_back(after.release);
  }
  EXPECT_FALSE(resend_due) << "a reload was asked for again and never sent";
  out.state = web.state();
  return out;
}

TEST(WebView2Reload, ScriptsRunOnceOurReloadLoadedInEveryOrderOfTheErrorPage) {
  using enum Step;
  const struct {
    const char* what;
    std::vector<Step> steps;
    unsigned reloads;
  } cases[] = {
      {"the error page before our reload is sent", {error_page_done, reload_sent, our_document, our_load_done}, 1},
      {"the error page after our reload was sent, before it starts",
       {reload_sent, error_page_done, our_document, our_load_done}, 1},
      {"the error page cuts our reload short",
       {reload_sent, reload_cancelled, error_page_done, reload_sent, our_document, our_load_done}, 2},
      {"our reload cancelled after the error page",
       {error_page_done, reload_sent, reload_cancelled, reload_sent, our_document, our_load_done}, 2},
  };
  for (const auto& c : cases) {
    const Outcome out = run(c.steps);
    ASSERT_FALSE(out.released.empty());
    EXPECT_TRUE(out.released.back()) << c.what;
    for (std::size_t i = 0; i + 1 < out.released.size(); ++i) EXPECT_FALSE(out.released[i]) << c.what << ", step " << i;
    EXPECT_EQ(out.reloads, c.reloads) << c.what;
    EXPECT_EQ(out.state, State::live) << c.what;
  }
}

TEST(WebView2Reload, AReloadCutShortAgainAndAgainStopsHoldingTheScripts) {
  using enum Step;
  std::vector<Step> steps{error_page_done};
  for (unsigned i = 0; i <= WindowWebView::kReloadResends; ++i) steps.insert(steps.end(), {reload_sent, reload_cancelled});
  const Outcome out = run(steps);
  EXPECT_TRUE(out.released.back());
  EXPECT_EQ(out.reloads, WindowWebView::kReloadResends + 1);
  EXPECT_EQ(out.state, State::live);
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
