// When a web view whose page failed is brought back: each kind of failure its own way, a
// hang only when it lasts, and no more than three recoveries in five minutes. The clock is
// the test's own.
#include "shell/recovery_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace vyn::shell {
namespace {

using namespace std::chrono_literals;
using Clock = RecoveryPolicy::Clock;
const Clock::time_point t0{};

// Each kind of failure and its way back: the same whether the policy goes on or gives up
// with it.
const struct {
  PageFailure failure;
  RecoveryAction action;
} kWayBackOfEachFailure[] = {
    {PageFailure::engine_lost, RecoveryAction::new_engine},
    {PageFailure::page_lost, RecoveryAction::reload},
};

TEST(RecoveryPolicy, EachKindOfFailureItsOwnWayBack) {
  for (const auto& c : kWayBackOfEachFailure) {
    RecoveryPolicy policy;
    EXPECT_EQ(policy.failed(c.failure, t0), c.action);
    EXPECT_FALSE(policy.given_up());
  }
}

// Reports at the given offsets (every few seconds, as the runtime raises them); what the
// last one does.
RecoveryAction after_reports(RecoveryPolicy& policy, const std::vector<std::chrono::milliseconds>& at) {
  RecoveryAction last = RecoveryAction::none;
  for (auto offset : at) {
    last = policy.failed(PageFailure::unresponsive, t0 + offset);
    if (last != RecoveryAction::none) break;
  }
  return last;
}

TEST(RecoveryPolicy, AHangIsActedOnOnlyWhenItLasts) {
  const struct {
    const char* what;
    std::vector<std::chrono::milliseconds> reports;
    RecoveryAction action;
  } cases[] = {
      {"one report", {0s}, RecoveryAction::none},
      {"a page that hangs for 3 s and answers again", {0s, 2s}, RecoveryAction::none},
      {"reports for just under 10 s", {0s, 2s, 4s, 6s, 8s, 9999ms}, RecoveryAction::none},
      {"a page that keeps hanging for 10 s", {0s, 2s, 4s, 6s, 8s, 10s}, RecoveryAction::replace},
      {"two hangs with a long quiet gap between: neither lasts", {0s, 2s, 40s, 42s, 46s}, RecoveryAction::none},
      {"the second hang lasts", {0s, 2s, 40s, 44s, 48s, 50s}, RecoveryAction::replace},
      // The runtime names no interval: reports further apart than 10 s are one hang too.
      {"reports 12 s apart", {0s, 12s}, RecoveryAction::replace},
      {"reports 29 s apart", {0s, 29s}, RecoveryAction::replace},
      {"reports 31 s apart: the page answered in between", {0s, 31s, 62s}, RecoveryAction::none},
  };
  for (const auto& c : cases) {
    RecoveryPolicy policy;
    EXPECT_EQ(after_reports(policy, c.reports), c.action) << c.what;
  }
}

TEST(RecoveryPolicy, TheLimitsAreParameters) {
  RecoveryPolicy policy({.unresponsive_for = 300ms, .recoveries = 1, .recovery_window = 1s});
  EXPECT_EQ(after_reports(policy, {0ms, 100ms, 200ms, 300ms}), RecoveryAction::replace);
  EXPECT_FALSE(policy.given_up());
  EXPECT_EQ(policy.failed(PageFailure::page_lost, t0 + 500ms), RecoveryAction::reload);
  EXPECT_TRUE(policy.given_up());
}

TEST(RecoveryPolicy, TheFourthFailureInFiveMinutesGivesUpForGood) {
  RecoveryPolicy policy;
  EXPECT_EQ(policy.failed(PageFailure::page_lost, t0), RecoveryAction::reload);
  EXPECT_EQ(policy.failed(PageFailure::engine_lost, t0 + 1min), RecoveryAction::new_engine);
  EXPECT_EQ(policy.failed(PageFailure::page_lost, t0 + 2min), RecoveryAction::reload);
  EXPECT_FALSE(policy.given_up());
  // The fourth still brings a page back, the loading page with the error text, its own way.
  EXPECT_EQ(policy.failed(PageFailure::page_lost, t0 + 4min), RecoveryAction::reload);
  EXPECT_TRUE(policy.given_up());
  // Given up: nothing is tried any more, whatever comes.
  EXPECT_EQ(policy.failed(PageFailure::engine_lost, t0 + 30min), RecoveryAction::none);
  EXPECT_EQ(after_reports(policy, {31min, 32min}), RecoveryAction::none);
}

TEST(RecoveryPolicy, GivingUpTakesTheWayBackOfTheFailureThatDidIt) {
  for (const auto& c : kWayBackOfEachFailure) {
    RecoveryPolicy policy({.recoveries = 1});
    EXPECT_EQ(policy.failed(PageFailure::page_lost, t0), RecoveryAction::reload);
    EXPECT_FALSE(policy.given_up());
    EXPECT_EQ(policy.failed(c.failure, t0 + 1s), c.action);
    EXPECT_TRUE(policy.given_up());
  }
}

TEST(RecoveryPolicy, FailuresSpreadOverMoreThanFiveMinutesAreRecoveredEveryTime) {
  RecoveryPolicy policy;
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(policy.failed(PageFailure::page_lost, t0 + i * 2min), RecoveryAction::reload) << i;
  EXPECT_FALSE(policy.given_up());
}

TEST(RecoveryPolicy, AHangThatIsActedOnCountsAsARecovery) {
  RecoveryPolicy policy;
  EXPECT_EQ(policy.failed(PageFailure::page_lost, t0), RecoveryAction::reload);
  EXPECT_EQ(policy.failed(PageFailure::page_lost, t0 + 1s), RecoveryAction::reload);
  EXPECT_EQ(after_reports(policy, {2s, 5s, 8s, 12s}), RecoveryAction::replace);
  EXPECT_EQ(policy.failed(PageFailure::page_lost, t0 + 20s), RecoveryAction::reload);
  EXPECT_TRUE(policy.given_up());
}

}  // namespace
}  // namespace vyn::shell
