#include "shell/app_core.h"

#include "os/fatal.h"

namespace vyn::shell {
namespace detail {

RunEvent AppCore::deliver(RunEvent event) {
  handler(AppHandle(shared_from_this()), event);
  return event;
}

void AppCore::run_setup() {
  App app(shared_from_this());
  if (auto done = setup(app); !done) os::fatal("setup hook failed: " + done.error().message);
}

}  // namespace detail

StateRegistry& AppHandle::registry() const { return core_->states; }

std::optional<Window> AppHandle::window(std::string_view label) const { return core_->windows.find(label); }

void AppHandle::show_service(std::uint16_t port, ListenerCheck still_taken) const {
  core_->service_origin->set_port(port, std::move(still_taken));
}

Result<App> Builder::build(AppManifest manifest) {
  if (!setup_) return std::unexpected(Error{"no setup hook registered"});
  auto core = detail::make_core(manifest);
  if (!core) return std::unexpected(core.error());
  (*core)->states = std::move(states_);
  (*core)->setup = std::move(setup_);
  (*core)->manifest = std::move(manifest);
  return App(std::move(*core));
}

}  // namespace vyn::shell
