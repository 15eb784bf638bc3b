#include "lifecycle.h"

#include "app_manifest.h"
#include "launcher/service.h"
#include "launcher/vyn_process.h"
#include "os/fatal.h"
#include "setup_hook.h"

namespace vyn {

shell::App build_application() {
  auto app = shell::Builder()
                 .manage<VynProcess>()
                 .setup(setup_hook)
                 .build(app_manifest());
  if (!app) os::fatal("error while building the application: " + app.error().message);
  return std::move(*app);
}

void on_run_event(const shell::AppHandle& app, shell::RunEvent& event) {
  if (event.kind() != shell::RunEvent::Kind::exit_requested) return;
  // At every exit request, also a repeated one; the exit is never cancelled.
  stop_service(app.state<VynProcess>());
}

}  // namespace vyn
