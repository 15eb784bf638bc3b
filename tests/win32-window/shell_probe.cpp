// Runs the WebView2 shell with the product's manifest but a setup hook and run-event handler
// of its own, and writes what it sees to the fake runtime's log (VYN_FAKE_WEBVIEW2_LOG), so
// that the stage can check the order of things: scripts handed over before the web view
// exists, from the setup hook and from another thread, the events, and the refusal once
// the loop has ended.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app_manifest.h"
#include "shell/shell.h"

namespace {

void log(const std::string& line) {
  const char* path = std::getenv("VYN_FAKE_WEBVIEW2_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "ab")) {
    std::fprintf(f, "probe: %s\n", line.c_str());
    std::fclose(f);
  }
}

const char* answer(vyn::shell::Eval eval) { return eval == vyn::shell::Eval::accepted ? "accepted" : "refused"; }

}  // namespace

int main() {
  using namespace vyn::shell;
  // As the launcher's main does, before any window.
  enable_dpi_awareness();
  int setup_runs = 0;
  auto built = Builder()
                   .setup([&setup_runs](App& app) -> vyn::Result<void> {
                     ++setup_runs;
                     auto main = app.handle().window("main");
                     log("setup hook " + std::to_string(setup_runs) + ", main " + (main ? "found" : "missing"));
                     if (!main) return {};
                     log(std::string("eval from-setup ") + answer(main->web_view.eval("probe('from-setup')")));
                     std::thread([view = main->web_view] {
                       log(std::string("eval from-thread ") + answer(view.eval("probe('from-thread')")));
                     }).detach();
                     return {};
                   })
                   .build(vyn::app_manifest());
  if (!built) return 3;
  App app = std::move(*built);

  // Hands a script over as soon as the window is listed, long before its web view exists
  // (the fake runtime delays the web view).
  std::thread([handle = app.handle()] {
    for (int i = 0; i < 2000; ++i) {
      if (auto main = handle.window("main")) {
        log(std::string("eval early ") + answer(main->web_view.eval("probe('early')")));
        return;
      }
      Sleep(1);
    }
    log("eval early: window never listed");
  }).detach();

  std::move(app).run([](const AppHandle& handle, RunEvent& event) {
    switch (event.kind()) {
      case RunEvent::Kind::ready:
        log("event ready");
        break;
      case RunEvent::Kind::exit_requested:
        log(std::string("event exit requested, code ") + (event.exit_code() ? std::to_string(*event.exit_code()) : "none"));
        break;
      case RunEvent::Kind::loop_exit:
        log(std::string("event loop exit; eval now ") + answer(handle.window("main")->web_view.eval("probe('late')")));
        break;
      case RunEvent::Kind::other:
        break;
    }
  });
}
