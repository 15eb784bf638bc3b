#pragma once
// The default window icon.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <span>

#include "error.h"
#include "shell/webkitgtk/gobject.h"

namespace vyn::shell::webkitgtk {

// The icon from the manifest's PNG bytes.
Result<GObjectPtr<GdkPixbuf>> load_icon(std::span<const unsigned char> png);

}  // namespace vyn::shell::webkitgtk
