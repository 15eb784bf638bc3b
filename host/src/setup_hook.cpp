#include "setup_hook.h"

#include "launcher/service.h"
#include "launcher/vyn_process.h"
#include "os/fatal.h"
#include "ready/hook_calls.h"
#include "ready/listener_check.h"
#include "ready/port_probe.h"

namespace vyn {

ScriptSink page_script_sink(shell::WebView view) {
  return [view = std::move(view)](std::string script) { return view.eval(std::move(script)) == shell::Eval::accepted; };
}

void setup_with(const shell::App& app, const LaunchSettings& settings) {
  const auto main = app.handle().window("main");
  if (!main) os::fatal("main window missing");
  app.handle().show_service(settings.port, listener_taken_for_service);
  ServiceFailure failure;
  if (port_is_open(settings.port)) {
    // What this user already runs there is taken as the service (a second launcher reuses
    // the first one's): nothing is created or started, and nothing ended at exit. Another
    // user's program, or one whose owner cannot be told, is never shown, and the service
    // could not listen there anyway: nothing is started or waited for.
    if (!listener_taken_for_service(settings.port)) {
      (void)main->web_view.eval(port_taken_hook_call(settings.port));
      return;
    }
  } else {
    if (auto started = start_service(settings.app_dir, settings.data, settings.port)) {
      auto& process = app.handle().state<VynProcess>();
      std::lock_guard lock(process.mutex);
      process.hold(std::move(*started));
      // The handle keeps the managed state alive for the watcher's detached thread.
      failure = [handle = app.handle(), settings] {
        return check_service(handle.state<VynProcess>(),
                             {[&] { return start_service(settings.app_dir, settings.data, settings.port,
                                                         NpmNetwork::offline); },
                              [&](NpmNetwork network) {
                                return run_service(settings.app_dir, settings.data, settings.port, network);
                              }});
      };
    } else {
      // A refusal means the loop is gone; there is no one left to tell.
      (void)main->web_view.eval(error_hook_call(started.error().message));
    }
  }
  start_watcher(page_script_sink(main->web_view), settings.port, std::move(failure));
}

Result<void> setup_hook(shell::App& app) {
  setup_with(app, load_launch_settings());
  return {};
}

}  // namespace vyn
