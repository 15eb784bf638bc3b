#include "shell/webkitgtk/permission_prompt.h"

#include <gtk/gtk.h>

#include <string>

#include "shell/webkitgtk/gobject.h"

namespace vyn::shell::webkitgtk {
namespace {

// What the page would get, in the words of the question; empty for the kinds nobody is
// asked about. Pointer lock, device names, media keys and another site's storage are
// refused, as the Windows window does not ask about them either.
std::string what_is_asked(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return "see what you copied (read the clipboard)";
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return "show notifications";
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return "know your location";
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return "see your screen";
    const bool camera = webkit_user_media_permission_is_for_video_device(media);
    const bool microphone = webkit_user_media_permission_is_for_audio_device(media);
    if (camera && microphone) return "use your camera and microphone";
    if (camera) return "use your camera";
    if (microphone) return "use your microphone";
  }
  return {};
}

// "scheme://host:port" of the page that asks: the one thing the user can judge it by.
std::string asking_origin(WebKitWebView* view) {
  const char* address = webkit_web_view_get_uri(view);
  GUri* uri = address ? g_uri_parse(address, G_URI_FLAGS_NONE, nullptr) : nullptr;
  if (!uri) return "This page";
  std::string origin = std::string(g_uri_get_scheme(uri)) + "://" + (g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
  if (g_uri_get_port(uri) > 0) origin += ":" + std::to_string(g_uri_get_port(uri));
  g_uri_unref(uri);
  return origin;
}

// One open question. The request is held until the dialog is gone; one gone unanswered
// (its window closed first) is refused.
struct Question {
  GObjectPtr<WebKitPermissionRequest> request;
  bool answered = false;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto& question = *static_cast<Question*>(data);
  if (response == GTK_RESPONSE_ACCEPT)
    webkit_permission_request_allow(question.request.get());
  else
    webkit_permission_request_deny(question.request.get());
  question.answered = true;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_dialog_destroy(GtkWidget*, gpointer data) {
  auto* question = static_cast<Question*>(data);
  if (!question->answered) webkit_permission_request_deny(question->request.get());
  delete question;
}

}  // namespace

void answer_permission(WebKitWebView* view, WebKitPermissionRequest* request) {
  const std::string what = what_is_asked(request);
  if (what.empty()) {
    webkit_permission_request_deny(request);
    return;
  }
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s wants to %s.",
                                             asking_origin(view).c_str(), what.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Block", GTK_RESPONSE_REJECT, "_Allow", GTK_RESPONSE_ACCEPT, nullptr);
  // Enter, or a dialog dismissed without a look, keeps what the page asked for away.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  // A title of its own: the window's title names the app's one window.
  gtk_window_set_title(GTK_WINDOW(dialog), "Permission request");
  auto* question = new Question{GObjectPtr<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)))};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), question);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroy), question);
  gtk_widget_show(dialog);
}

}  // namespace vyn::shell::webkitgtk
