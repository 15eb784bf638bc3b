#include "instance/single_instance.h"
#include "lifecycle.h"
#include "os/dll_search.h"
#include "shell/shell.h"

// No arguments are read. Before a window opens or a setting is read, a later start of the
// same launcher folder hands over to the first one and ends here.
int main() {
  // First of all: the awareness is fixed by the process's first window, ours included.
  vyn::shell::enable_dpi_awareness();
  vyn::os::restrict_dll_search();
  auto instance = vyn::claim_launcher_folder();
  auto app = vyn::build_application();
  if (instance) vyn::serve_later_starts(*instance, app.handle());
  std::move(app).run([&instance](const vyn::shell::AppHandle& handle, vyn::shell::RunEvent& event) {
    vyn::stop_serving_later_starts(instance, event);
    vyn::on_run_event(handle, event);
  });
}
