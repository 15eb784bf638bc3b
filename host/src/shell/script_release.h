#pragma once
// When the scripts a web view holds back (PendingScripts) may run: once a page of ours has
// loaded in it. Not on a cancelled navigation (the page that was there is still loading),
// not on the engine's own error page, and after a failed page process only on the success
// of the reload's own new document: what ends before that is the old navigation or the
// error page, and scripts run there would be lost with it. The first page's end counts
// whether it loaded or failed: there is no reason to hold scripts back any longer.
//
// An engine that shows an error page for the failed process (WebView2) may cut the reload
// short: the error page's navigation cancels ours when it comes after we sent it, or ours
// ends without its document some other way. Such a reload is sent again once the error
// page is done (before that, the error page would cut it short once more), a few times at
// most: past that the scripts run in what the view shows rather than wait for a page that
// does not come. An engine without such an error page (WebKitGTK) never meets this step.
// UI thread only.
namespace vyn::shell {

// How a top-level navigation ended.
struct LoadEnd {
  bool success = false;
  bool cancelled = false;   // replaced by another navigation, or stopped
  bool error_page = false;  // the engine's page about a failure, not ours
};

// What follows from a navigation's end.
struct AfterLoad {
  bool release = false;  // held scripts may run now
  bool resend = false;   // the reload was cut short: it is due again, to be sent
};

class ScriptRelease {
 public:
  // Where the reload after a failed page process stands.
  enum class Reload { none, requested, sent, loading };
  // How often a reload cut short is sent again before the scripts stop waiting for it.
  static constexpr unsigned kReloadResends = 3;

  // The page's process ended and the page is to load again: a new reload, with all its
  // resends still to come.
  void reload_requested();
  // Whether that reload is still to be sent (a later failure or a replaced view ends it).
  bool reload_due() const { return reload_ == Reload::requested; }
  void reload_sent() { reload_ = Reload::sent; }
  // No reload any more: the view is replaced by a new one, which loads afresh.
  void forget_reload() { reload_ = Reload::none; }
  Reload reload() const { return reload_; }

  // A new top-level document of ours began (not the engine's error page).
  void document_started();
  // A top-level navigation ended.
  AfterLoad navigation_ended(const LoadEnd& end);

 private:
  AfterLoad resend();

  Reload reload_ = Reload::none;
  // Within a reload: the engine's error page has finished since the failure; the reload
  // sent ended without its document; how often it was sent again.
  bool error_page_done_ = false;
  bool reload_cut_ = false;
  unsigned resends_ = 0;
};

}  // namespace vyn::shell
