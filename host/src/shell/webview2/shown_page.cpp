#include "shell/webview2/shown_page.h"

#include <utility>

#include "shell/webview2/internal_origin.h"

namespace vyn::shell::webview2 {

void ShownPage::navigated(std::wstring_view address) {
  scripts_.clear();
  source_changed(address);
}

void ShownPage::source_changed(std::wstring_view address) {
  // Any page of our own origin is shown again as the loading page, which is the one page
  // there: a new web view starts from it and gets its scripts again.
  if (asset_key_for(address))
    shown_.clear();
  else
    shown_ = address;
}

void ShownPage::show_start_page() {
  shown_.clear();
  scripts_.clear();
}

void ShownPage::script_ran(std::string script) { scripts_.push_back(std::move(script)); }

std::vector<std::string> ShownPage::take_scripts() { return std::exchange(scripts_, {}); }

}  // namespace vyn::shell::webview2
