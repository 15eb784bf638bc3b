// The default window icon: the manifest's 256 x 256 PNG, the picture of the Windows icon.
#include "shell/webkitgtk/icon.h"

namespace vyn::shell::webkitgtk {

Result<GObjectPtr<GdkPixbuf>> load_icon(std::span<const unsigned char> png) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  GError* error = nullptr;
  const bool decoded = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error) &&
                       gdk_pixbuf_loader_close(loader.get(), &error);
  if (!decoded) {
    Error failure{std::string("the window icon cannot be decoded: ") + error->message};
    g_error_free(error);
    // Closing a loader that failed is still required before it is released.
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return std::unexpected(failure);
  }
  GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(icon)));
}

}  // namespace vyn::shell::webkitgtk
