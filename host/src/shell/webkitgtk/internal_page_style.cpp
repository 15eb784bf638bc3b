// The loading page asks for `user-select: none`, which WebKitGTK does not honour: it knows
// only the prefixed property. The page itself stays as it is, the same bytes on every
// platform; instead the view gets a user style sheet with the prefixed rule, applied to the
// internal origin only, so the service's own pages select as they choose.
#include <string>

#include "shell/webkitgtk/internal_page_style.h"

namespace vyn::shell::webkitgtk {

GObjectPtr<WebKitUserContentManager> internal_page_content(const std::string& internal_origin) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  const std::string pattern = internal_origin + "*";
  const gchar* const allow[] = {pattern.c_str(), nullptr};
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new("body { -webkit-user-select: none; }", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                  WEBKIT_USER_STYLE_LEVEL_USER, allow, nullptr);
  webkit_user_content_manager_add_style_sheet(content.get(), sheet);
  webkit_user_style_sheet_unref(sheet);
  return content;
}

}  // namespace vyn::shell::webkitgtk
