#include "shell/webview2/web_views.h"

#include <utility>

#include "os/win32/wide.h"
#include "shell/webview2/creation_retry.h"
#include "shell/webview2/startup_failure.h"
#include "shell/webview2/ui_timer.h"

namespace vyn::shell::webview2 {

bool closing(const Core& core) {
  if (core.exiting) return true;
  if (!core.windows_opened) return false;
  for (const auto& w : core.open_windows)
    if (w->open) return false;
  return true;
}

void fail_later(Core& core, std::string message) {
  core.tasks.post([&core, message = std::move(message)] {
    if (!closing(core)) fail_startup(core.manifest.product_name, message, core.main_window);
  });
}

void retire(OpenWindow& w) {
  if (w.view->host == w.web.host()) w.view->host = nullptr;
  w.web.retire();
}

namespace {

// The web view joins its window; one whose window went meanwhile is closed at once.
void attach(Core& core, OpenWindow& w, std::unique_ptr<WebViewHost> host) {
  core.environments.browser_running(host->browser_process_id());
  w.web.attach(std::move(host), w.open);
  if (w.open) w.view->host = w.web.host();
}

struct Attempt {
  EventsFor events;
  std::string failure_text;
  std::function<void(bool)> done;
  unsigned made = 0;
};

void attempt(Core& core, OpenWindow& w, std::shared_ptr<Attempt> a) {
  ++a->made;
  const unsigned generation = w.web.next_generation();
  WebViewHost::create(core.environments.current(), w.window->hwnd(), *w.definition, core.assets,
                      os::to_wide(w.view->shown.address()), a->events(generation),
                      [&core, &w, a](std::expected<std::unique_ptr<WebViewHost>, CreationFailure> created) {
                        if (created) {
                          attach(core, w, std::move(*created));
                          return a->done(true);
                        }
                        w.web.keep(std::move(created.error().half_started));
                        const bool wanted = w.open && !closing(core);
                        if (retry_web_view_creation(created.error().hr, wanted, a->made)) {
                          // Outside the runtime's callback, after a moment, from a new
                          // environment: the old one may belong to a browser that is going.
                          run_after(kWebViewCreationRetryDelay, [&core, &w, a] {
                            if (!w.open || closing(core)) return a->done(false);
                            core.environments.renew([&core, &w, a] { attempt(core, w, a); });
                          });
                          return;
                        }
                        // A window closed meanwhile: the runtime aborts its web view, and that
                        // is part of the exit, not a failure.
                        if (wanted) fail_later(core, a->failure_text + created.error().error.message);
                        a->done(false);
                      });
}

}  // namespace

void create_web_view(Core& core, OpenWindow& w, EventsFor events, std::string failure_text,
                     std::function<void(bool created)> done) {
  attempt(core, w, std::make_shared<Attempt>(Attempt{std::move(events), std::move(failure_text), std::move(done)}));
}

}  // namespace vyn::shell::webview2
