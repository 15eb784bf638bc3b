#pragma once
// The page a window goes back to by itself, after the engine lost its own (a crashed page
// process, a new web view after a dead browser): the one it showed, and the service's page
// only while the listener on its port is still taken for the service, checked just as at
// the hand-over. Refused, the window shows the loading page again with what the hand-over
// shows then: who holds the port. UI thread; called right before that load.
#include "shell/pending_scripts.h"
#include "shell/shown_page.h"
#include "shell/window_origin.h"

namespace vyn::shell {

void check_page_to_return_to(ShownPage& shown, PendingScripts& pending, const ServiceOrigin& origin);

}  // namespace vyn::shell
