#include "instance/single_instance.h"
#include "lifecycle.h"
#include "os/dll_search.h"

// No arguments are read. Before a window opens or a setting is read, a later start of the
// same launcher folder hands over to the first one and ends here.
int main() {
  vyn::os::restrict_dll_search();
  auto instance = vyn::claim_launcher_folder();
  auto app = vyn::build_application();
  if (instance) vyn::serve_later_starts(*instance, app.handle());
  std::move(app).run(vyn::on_run_event);
}
