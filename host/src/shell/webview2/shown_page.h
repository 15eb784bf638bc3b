#pragma once
// What a web view shows, remembered so that a new web view can show it again when the
// runtime's browser process dies: the service's page once the hand-over has happened; before
// that, the loading page and every script that ran in it, so that an error already shown is
// shown again and the page's state is what it was.
#include <string>
#include <string_view>
#include <vector>

namespace vyn::shell::webview2 {

class ShownPage {
 public:
  // `start_page`: the address of the loading page on the internal origin.
  explicit ShownPage(std::wstring start_page) : start_page_(std::move(start_page)) {}

  // A new top-level document started loading at `address` (ContentLoading of a page that
  // is not the runtime's error page): nothing has run in it yet.
  void navigated(std::wstring_view address);
  // The view now shows `address` in the same document (a successful NavigationCompleted:
  // also a fragment or history change, which keeps what ran in the page).
  void source_changed(std::wstring_view address);
  // The loading page again, with nothing run in it (a window that gave up on its page).
  void show_start_page();
  // A script ran in the current document.
  void script_ran(std::string script);

  // Where a new web view is to go.
  const std::wstring& address() const { return shown_.empty() ? start_page_ : shown_; }
  // The scripts to run there once it has loaded, oldest first. They are forgotten here:
  // run again, they are remembered again.
  std::vector<std::string> take_scripts();

 private:
  std::wstring start_page_;
  std::wstring shown_;  // empty while the loading page is shown
  std::vector<std::string> scripts_;
};

}  // namespace vyn::shell::webview2
