#include "shell/shown_page.h"

#include <utility>

#include "shell/internal_origin.h"

namespace vyn::shell {

void ShownPage::navigated(std::string_view address) {
  scripts_.clear();
  source_changed(address);
}

void ShownPage::source_changed(std::string_view address) {
  // No address is no page: an engine clears its address when the page's process ends,
  // and the page to bring back is still the one it showed.
  if (address.empty()) return;
  // Any page of our own origin is shown again as the loading page, which is the one page
  // there: it comes back from the start and gets its scripts again.
  if (on_internal_origin(address))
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

}  // namespace vyn::shell
