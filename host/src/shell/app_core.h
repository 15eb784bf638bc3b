#pragma once
// What every backend keeps behind AppHandle and App, written once: managed state, the
// setup hook, the manifest, the windows by label and the program's run-event handler. A
// backend's own core derives from it and adds only what its loop and web engine need.
#include <memory>

#include "shell/shell.h"
#include "shell/window_origin.h"
#include "shell/window_table.h"

namespace vyn::shell::detail {

struct AppCore : std::enable_shared_from_this<AppCore> {
  virtual ~AppCore() = default;

  StateRegistry states;
  SetupHook setup;
  AppManifest manifest;
  WindowTable windows;  // any thread looks windows up; the UI thread changes them
  RunHandler handler;   // set by App::run, called on the UI thread only
  // What the windows may show; the web engines' navigation events hold it too.
  std::shared_ptr<ServiceOrigin> service_origin = std::make_shared<ServiceOrigin>();

  // Hands one run event to the program's handler and returns it as the handler left it.
  virtual RunEvent deliver(RunEvent event);
  // The setup hook, once the start-up windows exist; its failure is a fatal stop.
  void run_setup();
};

// The backend's own preparation for Builder::build, before state and hook are moved in:
// whatever can fail (decompressing pages, a missing display) fails here.
Result<std::shared_ptr<AppCore>> make_core(const AppManifest& manifest);

}  // namespace vyn::shell::detail
