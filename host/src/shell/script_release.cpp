#include "shell/script_release.h"

namespace vyn::shell {

void ScriptRelease::reload_requested() {
  reload_ = Reload::requested;
  error_page_done_ = reload_cut_ = false;
  resends_ = 0;
}

void ScriptRelease::document_started() {
  if (reload_ != Reload::sent) return;
  reload_ = Reload::loading;
  reload_cut_ = false;
}

AfterLoad ScriptRelease::resend() {
  reload_cut_ = false;
  if (resends_ < kReloadResends) {
    ++resends_;
    reload_ = Reload::requested;
    return {.release = false, .resend = true};
  }
  // The engine keeps cutting the reload short: the scripts run in what the view shows
  // rather than wait for a page that does not come.
  reload_ = Reload::none;
  return {.release = true, .resend = false};
}

AfterLoad ScriptRelease::navigation_ended(const LoadEnd& end) {
  switch (reload_) {
    case Reload::none:
      return {.release = !end.cancelled && !end.error_page};
    case Reload::requested:
      if (end.error_page) error_page_done_ = true;
      return {};
    case Reload::sent:
      // Our reload started no document and ended: cut short by the error page, which
      // then still comes, or cancelled after it. Sent again once the error page is done.
      if (end.error_page) {
        error_page_done_ = true;
        return reload_cut_ ? resend() : AfterLoad{};
      }
      if (end.success) return {};  // a navigation from before the failure
      if (error_page_done_) return resend();
      reload_cut_ = true;
      return {};
    case Reload::loading:
      if (!end.success || end.cancelled || end.error_page) return {};
      reload_ = Reload::none;
      return {.release = true};
  }
  return {};
}

}  // namespace vyn::shell
