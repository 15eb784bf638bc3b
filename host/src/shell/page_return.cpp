/*
 * Falls back to the loading page when the remembered address is refused.
 */
#include "shell/page_return.h"

#include "ready/hook_calls.h"

namespace vyn::shell {

void check_page_to_return_to(ShownPage& shown, PendingScripts& pending, const ServiceOrigin& origin) {
  // The loading page skips the origin check.
  if (shown.is_start_page() || origin.may_load(shown.address())) return;
  shown.show_start_page();
  pending.restart({port_taken_hook_call(origin.port())});
}

}  // namespace vyn::shell
