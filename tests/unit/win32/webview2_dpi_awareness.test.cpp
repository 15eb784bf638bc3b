// The process's DPI awareness: each way of setting it tried in order, newest first, with
// each one's result checked, against stand-in calls that fail as Windows documents (a call
// the system lacks is absent; a refused one returns FALSE or E_ACCESSDENIED once the
// awareness was fixed).
#include "shell/webview2/dpi_awareness.h"

#include <gtest/gtest.h>

#include <string>

namespace vyn::shell::webview2 {
namespace {

// What each stand-in call was asked, in order, and which of them succeed.
struct DpiCalls {
  std::string asked;
  bool v2 = false, v1 = false, shcore = false, legacy = false;
};
DpiCalls dpi_calls;

BOOL WINAPI fake_set_context(DPI_AWARENESS_CONTEXT context) {
  if (context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) {
    dpi_calls.asked += "context-v2 ";
    return dpi_calls.v2;
  }
  if (context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE) {
    dpi_calls.asked += "context-v1 ";
    return dpi_calls.v1;
  }
  dpi_calls.asked += "context-other ";
  return FALSE;
}
HRESULT WINAPI fake_set_awareness(int value) {
  dpi_calls.asked += value == 2 /* PROCESS_PER_MONITOR_DPI_AWARE */ ? "shcore-per-monitor " : "shcore-other ";
  return dpi_calls.shcore ? S_OK : E_ACCESSDENIED;
}
BOOL WINAPI fake_set_aware() {
  dpi_calls.asked += "legacy ";
  return dpi_calls.legacy;
}
DpiAwareness fake_current() {
  dpi_calls.asked += "read-back";
  return DpiAwareness::system;
}

TEST(DpiAwareness, EachWayTriedInOrderUntilOneSucceeds) {
  const DpiSetters all{fake_set_context, fake_set_awareness, fake_set_aware, fake_current};
  DpiSetters before_1703 = all;  // no SetProcessDpiAwarenessContext
  before_1703.set_context = nullptr;
  struct DpiCase {
    const char* what;
    DpiSetters setters;
    bool v2, v1, shcore, legacy;
    DpiAwareness expected;
    const char* asked;
  };
  const DpiCase cases[] = {
      {"version 2 taken", all, true, true, true, true, DpiAwareness::per_monitor_v2, "context-v2 "},
      {"version 2 refused, version 1 taken", all, false, true, true, true, DpiAwareness::per_monitor,
       "context-v2 context-v1 "},
      {"both contexts refused, shcore taken", all, false, false, true, true, DpiAwareness::per_monitor,
       "context-v2 context-v1 shcore-per-monitor "},
      {"only the oldest call succeeds", all, false, false, false, true, DpiAwareness::system,
       "context-v2 context-v1 shcore-per-monitor legacy "},
      {"every call refused: fixed before us, read back", all, false, false, false, false, DpiAwareness::system,
       "context-v2 context-v1 shcore-per-monitor legacy read-back"},
      {"a system before 1703", before_1703, true, true, true, true, DpiAwareness::per_monitor, "shcore-per-monitor "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dpi_calls = DpiCalls{"", c.v2, c.v1, c.shcore, c.legacy};
    EXPECT_EQ(enable_per_monitor_dpi_awareness(c.setters), c.expected);
    EXPECT_EQ(dpi_calls.asked, c.asked);
  }
}

// This system's dpi_calls, read back: a second call is refused (the awareness is fixed once),
// and what the process has is what the first call reported.
TEST(DpiAwareness, TheSystemsCallsSetItOnceAndItReadsBack) {
  const auto& system = system_dpi_setters();
  ASSERT_NE(system.current, nullptr);
  ASSERT_NE(system.set_aware, nullptr);
  const DpiAwareness got = enable_per_monitor_dpi_awareness();
  EXPECT_EQ(system.current(), got);
  if (system.set_context) {
    EXPECT_FALSE(system.set_context(DPI_AWARENESS_CONTEXT_UNAWARE));
  }
  EXPECT_EQ(system.current(), got);
}

}  // namespace
}  // namespace vyn::shell::webview2
