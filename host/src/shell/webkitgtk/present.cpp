// A window brought forward for a later start of the same launcher, and the message a start
// shows before it has a window.
#include <gdk/gdkx.h>

#include <charconv>
#include <cstdio>

#include "shell/webkitgtk/window.h"

namespace vyn::shell {
namespace webkitgtk {
namespace {

// The X server time of the user's launch, when the launcher put it into the startup id
// ("..._TIME<timestamp>", as freedesktop.org startup notification has it); 0 without one.
guint32 launch_time(const std::string& startup_id) {
  const auto at = startup_id.rfind("_TIME");
  if (at == std::string::npos) return 0;
  guint32 time = 0;
  const char* first = startup_id.data() + at + 5;
  const char* last = startup_id.data() + startup_id.size();
  const auto [end, error] = std::from_chars(first, last, time);
  return error == std::errc() && end == last ? time : 0;
}

}  // namespace

void present_window(Core& app, const std::string& label, const std::string& startup_token) {
  const auto found = app.toplevels.find(label);
  if (found == app.toplevels.end()) return;
  GtkWindow* window = found->second;
  // On X11 this ends the later start's startup notification on our window; on Wayland the
  // token is what lets the compositor give us the focus.
  if (!startup_token.empty()) gtk_window_set_startup_id(window, startup_token.c_str());
  guint32 time = launch_time(startup_token);
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // Without a launch time, "now" on the X server: the user has just started us, and an
  // older time would let the window manager's focus-stealing prevention refuse.
  if (time == 0 && surface && GDK_IS_X11_WINDOW(surface)) time = gdk_x11_get_server_time(surface);
  gtk_window_deiconify(window);
  gtk_window_present_with_time(window, time);
}

}  // namespace webkitgtk

void AppHandle::present(std::string_view label, std::string startup_token, std::function<void()> done) const {
  auto app = std::static_pointer_cast<webkitgtk::Core>(core_);
  app->tasks->post([app, label = std::string(label), token = std::move(startup_token), done = std::move(done)] {
    if (!app->toplevels.contains(label)) return;
    webkitgtk::present_window(*app, label, token);
    done();
  });
}

// GTK scales by itself.
void enable_dpi_awareness() {}

void show_message(std::string_view title, std::string_view text) {
  const std::string body(text);
  // Also for a start from a terminal, where the dialog may open on another screen.
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(title.size()), title.data(), body.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_CLOSE, "%s",
                                             body.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace vyn::shell
