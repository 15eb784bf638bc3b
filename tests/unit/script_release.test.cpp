// When held scripts may run, and when a reload cut short is sent again: each row is what a
// web view reports, in order, and what followed from each navigation end. Steps: r = a
// reload is requested after the page's process ended, t = it is sent, d = a document of
// ours starts, and the ends S (loaded), F (failed), C (cancelled), E (the engine's error
// page).
#include "shell/script_release.h"

#include <gtest/gtest.h>

#include <string>

namespace vyn::shell {
namespace {

// One character per navigation end: 1 where it released the scripts, s where the reload
// is to be sent again, 0 where neither.
std::string after_ends(const std::string& steps) {
  ScriptRelease rule;
  std::string after;
  auto ended = [&](const LoadEnd& end) {
    const AfterLoad a = rule.navigation_ended(end);
    EXPECT_FALSE(a.release && a.resend) << "scripts released while the reload is still to come, in " << steps;
    after += a.release ? '1' : a.resend ? 's' : '0';
  };
  for (char step : steps) {
    switch (step) {
      case 'r': rule.reload_requested(); break;
      case 't':
        EXPECT_TRUE(rule.reload_due()) << "a reload sent that was not due, in " << steps;
        rule.reload_sent();
        break;
      case 'd': rule.document_started(); break;
      case 'S': ended({.success = true}); break;
      case 'F': ended({}); break;
      case 'C': ended({.cancelled = true}); break;
      case 'E': ended({.error_page = true}); break;
      default: ADD_FAILURE() << "no step " << step;
    }
  }
  return after;
}

struct Case {
  const char* what;
  const char* steps;
  const char* after;
};

TEST(ScriptRelease, WhichEndsReleaseTheHeldScripts) {
  const Case cases[] = {
      {"the start page loads", "dS", "1"},
      {"the start page fails to load: nothing to wait for any longer", "dF", "1"},
      {"a cancelled navigation leaves the page that was there loading", "dCS", "01"},
      {"the engine's error page is no page of ours", "ES", "01"},
      {"a reload: the old navigation ending before it is sent does not count", "rSF", "00"},
      {"a reload sent but its document not yet begun: the error page's end does not count", "rtES", "00"},
      {"the reload's own document loads", "rtdS", "1"},
      {"the reload's document fails: scripts wait for one that loads", "rtdFS", "01"},
      {"the reload's document fails, then a later reload loads", "rtdFrtdS", "01"},
      {"after the reload, loads count as ever", "rtdSdS", "11"},
  };
  for (const auto& c : cases) EXPECT_EQ(after_ends(c.steps), c.after) << c.what;
}

// The engine's error page and our reload come in either order; a reload that ends without
// its document was cut short and is sent again once the error page is done.
TEST(ScriptRelease, AReloadCutShortIsSentAgain) {
  const Case cases[] = {
      {"the error page before our reload is sent", "rEtdS", "01"},
      {"the error page after our reload was sent, before it starts", "rtEdS", "01"},
      {"the error page cuts our reload short: sent again once the error page is done", "rtCEtdS", "0s1"},
      {"our reload cancelled after the error page", "rEtCtdS", "0s1"},
      {"our reload failing before its document after the error page", "rEtFtdS", "0s1"},
      {"an end before our document, which then starts anyway: its load counts", "rtCdES", "001"},
      {"the resent reload cut short again", "rtCEtCtdS", "0ss1"},
      {"a reload cut short again and again: the scripts stop waiting, then ends count as ever", "rEtCtCtCtCF",
       "0sss11"},
      {"a new failure sends its reload again as often as the first", "rEtCtCtCrEtCtCtCtCF", "0sss0sss11"},
  };
  for (const auto& c : cases) EXPECT_EQ(after_ends(c.steps), c.after) << c.what;
}

TEST(ScriptRelease, AReloadIsDueUntilSentOrForgotten) {
  ScriptRelease rule;
  EXPECT_FALSE(rule.reload_due());
  rule.reload_requested();
  EXPECT_TRUE(rule.reload_due());
  rule.reload_sent();
  EXPECT_FALSE(rule.reload_due());
  rule.reload_requested();
  rule.forget_reload();
  EXPECT_FALSE(rule.reload_due());
  // A replaced view loads afresh: its first end releases.
  EXPECT_TRUE(rule.navigation_ended({.success = true}).release);
}

TEST(ScriptRelease, AReloadCutShortIsDueAgainUntilTheResendsRunOut) {
  ScriptRelease rule;
  rule.reload_requested();
  rule.navigation_ended({.error_page = true});
  for (unsigned i = 0; i < ScriptRelease::kReloadResends; ++i) {
    ASSERT_TRUE(rule.reload_due());
    rule.reload_sent();
    EXPECT_TRUE(rule.navigation_ended({.cancelled = true}).resend) << "resend " << i + 1;
  }
  ASSERT_TRUE(rule.reload_due());
  rule.reload_sent();
  EXPECT_TRUE(rule.navigation_ended({.cancelled = true}).release);
  EXPECT_FALSE(rule.reload_due());
  EXPECT_EQ(rule.reload(), ScriptRelease::Reload::none);
}

}  // namespace
}  // namespace vyn::shell
