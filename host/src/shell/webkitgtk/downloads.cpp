#include "shell/webkitgtk/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "os/posix/download_folder.h"
#include "os/posix/move_no_replace.h"
#include "shell/download_name.h"

namespace vyn::shell::webkitgtk {
namespace {

// The user's download folder (os/posix/download_folder.h), made (for this user only) when
// missing, as a browser does. GLib answers the home folder when the download folder is set
// to it, or when user-dirs.dirs names none. Nothing when there is no such folder: the
// download is then refused.
std::optional<std::string> download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const auto folder = os::download_folder(g_get_home_dir(), configured ? configured : "");
  if (!folder || g_mkdir_with_parents(folder->c_str(), 0700) != 0) return std::nullopt;
  return folder->string();
}

// A new, empty file of ours next to where the download will end up; the random part keeps
// two downloads of the same name apart.
std::optional<std::string> make_partial(const std::string& folder, const std::string& name) {
  for (const std::string& stem : {name, std::string("download")}) {
    std::string path = folder + "/" + stem + ".XXXXXX.part";
    const int fd = g_mkstemp_full(path.data(), O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != ENAMETOOLONG) return std::nullopt;
  }
  return std::nullopt;
}

// Gives the finished file the first free name of "name", "name (1)", ... Should even that
// fail, the bytes stay under the partial name: a file with an odd name is better than none.
void publish(const std::string& partial, const std::string& folder, const std::string& name) {
  for (unsigned n = 0; n < 10000; ++n) {
    const int error = os::move_no_replace(partial, folder + "/" + numbered_name(name, n));
    if (error != EEXIST) return;
  }
}

}  // namespace

Downloads::Downloads(WebKitWebContext* context) : context_(context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_started), this);
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  static_cast<Downloads*>(self)->running_.try_emplace(download);
  g_object_ref(download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), self);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), self);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self) {
  auto& running = static_cast<Downloads*>(self)->running_;
  auto it = running.find(download);
  if (it == running.end()) return FALSE;
  const std::string name = download_file_name(suggested ? suggested : "");
  auto folder = download_folder();
  auto partial = folder ? make_partial(*folder, name) : std::nullopt;
  if (!partial) {
    // Nowhere to put it: cancelling reports the download as failed, and nothing is written.
    webkit_download_cancel(download);
    return TRUE;
  }
  it->second = Running{*folder, name, *partial};
  // The partial file is ours and empty; the download may write over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, partial->c_str());
  return TRUE;
}

void Downloads::on_failed(WebKitDownload* download, GError*, gpointer self) {
  auto& running = static_cast<Downloads*>(self)->running_;
  auto it = running.find(download);
  if (it == running.end()) return;
  it->second.failed = true;
  if (!it->second.partial.empty()) g_remove(it->second.partial.c_str());
}

// Comes last, after a failure too.
void Downloads::on_finished(WebKitDownload* download, gpointer self) {
  auto& running = static_cast<Downloads*>(self)->running_;
  auto it = running.find(download);
  if (it == running.end()) return;
  const Running done = std::move(it->second);
  running.erase(it);
  g_signal_handlers_disconnect_by_data(download, self);
  g_object_unref(download);
  if (!done.failed && !done.partial.empty()) publish(done.partial, done.folder, done.name);
}

void Downloads::abandon() {
  for (auto& [download, running] : std::exchange(running_, {})) {
    g_signal_handlers_disconnect_by_data(download, this);
    webkit_download_cancel(download);
    if (!running.partial.empty()) {
      g_remove(running.partial.c_str());
      // WebKit writes into "<destination>.wkdownload" and removes it after a cancel in its
      // network process, which the window's close may end before it gets to that.
      g_remove((running.partial + ".wkdownload").c_str());
    }
    g_object_unref(download);
  }
  if (context_) g_signal_handlers_disconnect_by_data(context_, this);
  context_ = nullptr;
}

}  // namespace vyn::shell::webkitgtk
