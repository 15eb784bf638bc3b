#pragma once
// Downloads of the page, saved into the user's download folder. WebKitGTK saves a download
// only where the application says; left to itself, a name that already exists there makes
// the download fail and the existing file is deleted with it.
#include <webkit2/webkit2.h>

#include <map>
#include <string>

namespace vyn::shell::webkitgtk {

class Downloads {
 public:
  // Takes every download the context starts from now on. UI thread only.
  explicit Downloads(WebKitWebContext* context);
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;
  ~Downloads() { abandon(); }

  // Stops the downloads still running and removes what they had written; the process is
  // about to end and would otherwise leave half files behind.
  void abandon();

 private:
  // A download whose bytes go to `partial`, a file of ours in `folder`, until it is
  // complete; only then does it get the name the page suggested.
  struct Running {
    std::string folder;
    std::string name;
    std::string partial;
    bool failed = false;
  };

  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_failed(WebKitDownload* download, GError*, gpointer self);
  static void on_finished(WebKitDownload* download, gpointer self);

  WebKitWebContext* context_;
  std::map<WebKitDownload*, Running> running_;
};

}  // namespace vyn::shell::webkitgtk
