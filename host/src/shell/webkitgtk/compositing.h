#pragma once
// How the web engine draws on this machine.
#include <webkit2/webkit2.h>

namespace vyn::shell::webkitgtk {

// Turns GL compositing off where the machine has no GPU for it (the rule is in
// shell/compositing.h); elsewhere the engine's defaults stay.
void apply_compositing_rule(WebKitSettings* settings);

}  // namespace vyn::shell::webkitgtk
