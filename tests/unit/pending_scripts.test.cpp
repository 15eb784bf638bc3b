/*
 * Checks the queue that holds scripts until a page has loaded. Scripts added earlier are kept in
 * order, the first load runs them, and later ones run at once; closing drops what is held and ends
 * all running.
 */
#include "shell/pending_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyn::shell {
namespace {

struct Recorder {
  std::vector<std::string> ran;
  // The callback captures this, so a Recorder must stay where it was made. ran is declared first
  // and so exists before the callback can use it.
  PendingScripts pending{[this](const std::string& script) { ran.push_back(script); }};
};

TEST(PendingScripts, HoldsScriptsUntilThePageHasLoadedThenRunsThemInOrder) {
  Recorder r;
  r.pending.add("a");
  r.pending.add("b");
  EXPECT_TRUE(r.ran.empty());
  r.pending.page_loaded();
  EXPECT_EQ(r.ran, (std::vector<std::string>{"a", "b"}));
  r.pending.add("c");
  EXPECT_EQ(r.ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(PendingScripts, OnlyTheFirstLoadReleasesHeldScripts) {
  Recorder r;
  r.pending.add("a");
  r.pending.page_loaded();
  // A later navigation must not run the held scripts a second time.
  r.pending.page_loaded();
  EXPECT_EQ(r.ran, (std::vector<std::string>{"a"}));
}

TEST(PendingScripts, AClosedViewDropsHeldAndLaterScripts) {
  struct Case {
    const char* name;
    bool loaded_before_close;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"closed while waiting", false, {}},
      {"closed after loading", true, {"early"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.pending.add("early");
    if (c.loaded_before_close) r.pending.page_loaded();
    r.pending.close();
    r.pending.add("late");
    // A load reported after the close must release neither "early" nor "late".
    r.pending.page_loaded();
    EXPECT_EQ(r.ran, c.expected);
  }
}

}  // namespace
}  // namespace vyn::shell
