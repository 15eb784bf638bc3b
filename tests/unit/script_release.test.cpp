// When held scripts may run: each row is what a web view reports, in order, and which of
// the navigation ends release the scripts. Steps: r = a reload is requested after the
// page's process ended, t = it is sent, d = a document of ours starts, and the ends
// S (loaded), F (failed), C (cancelled), E (the engine's error page).
#include "shell/script_release.h"

#include <gtest/gtest.h>

#include <string>

namespace vyn::shell {
namespace {

// One character per navigation end: 1 where it released the scripts, 0 where not.
std::string releases(const std::string& steps) {
  ScriptRelease rule;
  std::string released;
  for (char step : steps) {
    switch (step) {
      case 'r': rule.reload_requested(); break;
      case 't': rule.reload_sent(); break;
      case 'd': rule.document_started(); break;
      case 'S': released += rule.releases({.success = true}) ? '1' : '0'; break;
      case 'F': released += rule.releases({}) ? '1' : '0'; break;
      case 'C': released += rule.releases({.cancelled = true}) ? '1' : '0'; break;
      case 'E': released += rule.releases({.error_page = true}) ? '1' : '0'; break;
      default: ADD_FAILURE() << "no step " << step;
    }
  }
  return released;
}

TEST(ScriptRelease, WhichEndsReleaseTheHeldScripts) {
  const struct {
    const char* what;
    const char* steps;
    const char* released;
  } cases[] = {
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
  for (const auto& c : cases) EXPECT_EQ(releases(c.steps), c.released) << c.what;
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
  EXPECT_TRUE(rule.releases({.success = true}));
}

}  // namespace
}  // namespace vyn::shell
