#pragma once

namespace vyn::shell::webview2 {

// Makes the process per-monitor DPI aware (version 2 where Windows has it), so that windows
// are drawn at each monitor's own scale instead of being stretched by the system. Done at
// run time because the application manifest declares no DPI awareness.
void enable_per_monitor_dpi_awareness();

}  // namespace vyn::shell::webview2
