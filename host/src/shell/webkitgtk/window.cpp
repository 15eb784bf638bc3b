// A top-level GTK window from its definition in the manifest.
#include "shell/webkitgtk/window.h"

#include "shell/webkitgtk/web_view.h"

namespace vyn::shell::webkitgtk {
namespace {

struct Closing {
  std::shared_ptr<Core> app;
  std::string label;
};

void on_destroy(GtkWidget*, gpointer data) {
  const auto& closing = *static_cast<Closing*>(data);
  closing.app->windows.remove(closing.label);
  closing.app->toplevels.erase(closing.label);
  window_closed(*closing.app);
}

void free_closing(gpointer data, GClosure*) { delete static_cast<Closing*>(data); }

// The client-area limits. GTK sizes are logical pixels already; it scales them itself.
void set_size_limits(GtkWindow* window, const WindowDefinition& def) {
  GdkGeometry hints{};
  int mask = GDK_HINT_MIN_SIZE;
  hints.min_width = def.min_inner_size.width;
  hints.min_height = def.min_inner_size.height;
  if (def.max_inner_size) {
    hints.max_width = def.max_inner_size->width;
    hints.max_height = def.max_inner_size->height;
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

}  // namespace

// GTK 3 has no per-window switch for the shadow, transparency, content protection, theme
// or separate maximize/minimize buttons; the manifest asks for the platform's defaults
// there anyway, so those settings need nothing here.
void create_window(const std::shared_ptr<Core>& app, const WindowDefinition& def) {
  auto view = create_web_view(*app, def);
  GtkWidget* content = GTK_WIDGET(view->view);

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, std::string(def.title).c_str());
  gtk_window_set_default_size(window, def.inner_size.width, def.inner_size.height);
  set_size_limits(window, def);
  if (def.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, def.resizable);
  gtk_window_set_decorated(window, def.decorations);
  gtk_window_set_deletable(window, def.closable);
  gtk_window_set_accept_focus(window, def.focusable);
  gtk_window_set_focus_on_map(window, def.focus);
  gtk_window_set_keep_above(window, def.always_on_top);
  gtk_window_set_keep_below(window, def.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, def.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, def.skip_taskbar);
  if (def.visible_on_all_workspaces) gtk_window_stick(window);
  if (def.maximized) gtk_window_maximize(window);
  if (def.fullscreen) gtk_window_fullscreen(window);
  gtk_container_add(GTK_CONTAINER(window), content);

  const std::string label(def.label);
  g_signal_connect_data(widget, "destroy", G_CALLBACK(on_destroy), new Closing{app, label},
                        free_closing, GConnectFlags{});
  app->windows.add(Window{label, WebView(std::move(view))});
  app->toplevels[label] = window;
  ++app->open_windows;

  gtk_widget_show(content);
  if (!def.visible) return;
  gtk_widget_show(widget);
  if (def.focus) gtk_window_present(window);
}

}  // namespace vyn::shell::webkitgtk
