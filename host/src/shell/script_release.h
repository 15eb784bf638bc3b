#pragma once
// When the scripts a web view holds back (PendingScripts) may run: once a page of ours has
// loaded in it. Not on a cancelled navigation (the page that was there is still loading),
// not on the engine's own error page, and after a failed page process only on the success
// of the reload's own new document: what ends before that is the old navigation or the
// error page, and scripts run there would be lost with it. The first page's end counts
// whether it loaded or failed: there is no reason to hold scripts back any longer.
// UI thread only.
namespace vyn::shell {

// How a top-level navigation ended.
struct LoadEnd {
  bool success = false;
  bool cancelled = false;   // replaced by another navigation, or stopped
  bool error_page = false;  // the engine's page about a failure, not ours
};

class ScriptRelease {
 public:
  // The page's process ended and the page is to load again.
  void reload_requested() { reload_ = Reload::requested; }
  // Whether that reload is still to be sent (a later failure or a replaced view ends it).
  bool reload_due() const { return reload_ == Reload::requested; }
  void reload_sent() { reload_ = Reload::sent; }
  // No reload any more: the view is replaced by a new one, which loads afresh.
  void forget_reload() { reload_ = Reload::none; }

  // A new top-level document of ours began (not the engine's error page).
  void document_started();
  // A top-level navigation ended: whether held scripts may run now.
  bool releases(const LoadEnd& end);

 private:
  enum class Reload { none, requested, sent, loading };
  Reload reload_ = Reload::none;
};

}  // namespace vyn::shell
