// What a web view shows again after the engine lost its page: the loading page with the
// scripts that ran in it, or the service's page after the hand-over.
#include "shell/shown_page.h"

#include <gtest/gtest.h>

namespace vyn::shell {
namespace {

const std::string start = "http://vyn.localhost/index.html";
using Scripts = std::vector<std::string>;

TEST(ShownPage, BeforeAnythingLoadedTheLoadingPageWithNothingToRun) {
  ShownPage page(start);
  EXPECT_EQ(page.address(), start);
  EXPECT_TRUE(page.is_start_page());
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
  page.navigated("http://127.0.0.1:18966/");
  EXPECT_EQ(page.address(), "http://127.0.0.1:18966/");
  EXPECT_FALSE(page.is_start_page());
  EXPECT_EQ(page.take_scripts(), Scripts{});
  // Where the user went within the service is where the new web view goes.
  page.navigated("http://127.0.0.1:18966/projects/7?tab=log");
  EXPECT_EQ(page.address(), "http://127.0.0.1:18966/projects/7?tab=log");
}

TEST(ShownPage, BackOnTheInternalOriginIsTheLoadingPageAgain) {
  ShownPage page(start);
  page.navigated("http://127.0.0.1:18966/");
  page.navigated("http://vyn.localhost/");
  EXPECT_EQ(page.address(), start);
  page.script_ran("a");
  page.navigated(start);  // a new document: what ran in the old one is gone with it
  EXPECT_EQ(page.take_scripts(), Scripts{});
}

TEST(ShownPage, AMoveWithinTheDocumentKeepsWhatRanInIt) {
  ShownPage page(start);
  page.navigated("http://127.0.0.1:18966/");
  page.script_ran("a");
  page.source_changed("http://127.0.0.1:18966/#settings");
  EXPECT_EQ(page.address(), "http://127.0.0.1:18966/#settings");
  EXPECT_EQ(page.take_scripts(), Scripts{"a"});
}

TEST(ShownPage, AnEmptyAddressIsNoPage) {
  ShownPage page(start);
  page.navigated("http://127.0.0.1:18966/");
  page.script_ran("a");
  page.source_changed("");
  EXPECT_EQ(page.address(), "http://127.0.0.1:18966/");
  EXPECT_FALSE(page.is_start_page());
  EXPECT_EQ(page.take_scripts(), Scripts{"a"});
}

TEST(ShownPage, GivingUpShowsTheLoadingPageWithNothingRun) {
  ShownPage page(start);
  page.navigated("http://127.0.0.1:18966/");
  page.script_ran("a");
  page.show_start_page();
  EXPECT_EQ(page.address(), start);
  EXPECT_TRUE(page.is_start_page());
  EXPECT_EQ(page.take_scripts(), Scripts{});
}

// Which addresses are the loading page's origin: any path on it over http, the one scheme
// both engines serve it on; not https, not a host that only starts with its name, nor
// another port.
TEST(ShownPage, OnlyTheInternalOriginIsTheLoadingPage) {
  const struct {
    const char* address;
    bool start_page;
  } cases[] = {
      {"http://vyn.localhost/", true},
      {"https://vyn.localhost/", false},
      {"http://vyn.localhost", true},
      {"http://vyn.localhost/index.html?x#y", true},
      {"http://vyn.localhost#top", true},
      {"http://vyn.localhost.example/", false},
      {"http://vyn.localhost:8080/", false},
      {"http://127.0.0.1:18966/", false},
      {"ftp://vyn.localhost/", false},
      {"http://\xe4\xb8\xad.example/", false},
  };
  for (const auto& c : cases) {
    ShownPage page(start);
    page.navigated("http://127.0.0.1:1/");
    page.navigated(c.address);
    EXPECT_EQ(page.is_start_page(), c.start_page) << c.address;
    EXPECT_EQ(page.address(), c.start_page ? start : std::string(c.address)) << c.address;
  }
}

}  // namespace
}  // namespace vyn::shell
