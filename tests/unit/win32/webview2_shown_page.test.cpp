// What a new web view shows after the browser process died: the loading page with the
// scripts that ran in it, or the service's page after the hand-over.
#include "shell/webview2/shown_page.h"

#include <gtest/gtest.h>

namespace vyn::shell::webview2 {
namespace {

const std::wstring start = L"http://vyn.localhost/index.html";
using Scripts = std::vector<std::string>;

TEST(ShownPage, BeforeAnythingLoadedTheLoadingPageWithNothingToRun) {
  ShownPage page(start);
  EXPECT_EQ(page.address(), start);
  EXPECT_EQ(page.take_scripts(), Scripts{});
}

TEST(ShownPage, LoadingPageComesBackWithItsScriptsInOrder) {
  ShownPage page(start);
  page.navigated(start);
  page.script_ran("window.__vynError && window.__vynError(\"port in use\")");
  page.script_ran("window.__vynTimeout && window.__vynTimeout()");
  EXPECT_EQ(page.address(), start);
  EXPECT_EQ(page.take_scripts(), (Scripts{"window.__vynError && window.__vynError(\"port in use\")",
                                          "window.__vynTimeout && window.__vynTimeout()"}));
  // Handed out once: the new web view runs them, and they are remembered again as they run.
  EXPECT_EQ(page.take_scripts(), Scripts{});
}

TEST(ShownPage, AHandOverStartedButNotCompletedIsRunAgain) {
  ShownPage page(start);
  page.navigated(start);
  page.script_ran("window.location.replace('http://127.0.0.1:18966/')");
  EXPECT_EQ(page.address(), start);
  EXPECT_EQ(page.take_scripts(), Scripts{"window.location.replace('http://127.0.0.1:18966/')"});
}

TEST(ShownPage, AfterTheHandOverTheServicesPageAndNoScripts) {
  ShownPage page(start);
  page.navigated(start);
  page.script_ran("window.location.replace('http://127.0.0.1:18966/')");
  page.navigated(L"http://127.0.0.1:18966/");
  EXPECT_EQ(page.address(), L"http://127.0.0.1:18966/");
  EXPECT_EQ(page.take_scripts(), Scripts{});
  // Where the user went within the service is where the new web view goes.
  page.navigated(L"http://127.0.0.1:18966/projects/7?tab=log");
  EXPECT_EQ(page.address(), L"http://127.0.0.1:18966/projects/7?tab=log");
}

TEST(ShownPage, BackOnTheInternalOriginIsTheLoadingPageAgain) {
  ShownPage page(start);
  page.navigated(L"http://127.0.0.1:18966/");
  page.navigated(L"http://vyn.localhost/");
  EXPECT_EQ(page.address(), start);
  page.script_ran("a");
  page.navigated(start);  // a new document: what ran in the old one is gone with it
  EXPECT_EQ(page.take_scripts(), Scripts{});
}

TEST(ShownPage, AMoveWithinTheDocumentKeepsWhatRanInIt) {
  ShownPage page(start);
  page.navigated(L"http://127.0.0.1:18966/");
  page.script_ran("a");
  page.source_changed(L"http://127.0.0.1:18966/#settings");
  EXPECT_EQ(page.address(), L"http://127.0.0.1:18966/#settings");
  EXPECT_EQ(page.take_scripts(), Scripts{"a"});
}

TEST(ShownPage, GivingUpShowsTheLoadingPageWithNothingRun) {
  ShownPage page(start);
  page.navigated(L"http://127.0.0.1:18966/");
  page.script_ran("a");
  page.show_start_page();
  EXPECT_EQ(page.address(), start);
  EXPECT_EQ(page.take_scripts(), Scripts{});
}

}  // namespace
}  // namespace vyn::shell::webview2
