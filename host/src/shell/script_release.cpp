#include "shell/script_release.h"

namespace vyn::shell {

void ScriptRelease::document_started() {
  if (reload_ == Reload::sent) reload_ = Reload::loading;
}

bool ScriptRelease::releases(const LoadEnd& end) {
  if (end.cancelled || end.error_page) return false;
  if (reload_ == Reload::none) return true;
  if (reload_ != Reload::loading || !end.success) return false;
  reload_ = Reload::none;
  return true;
}

}  // namespace vyn::shell
