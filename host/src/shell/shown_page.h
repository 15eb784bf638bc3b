#pragma once
// What a web view shows, remembered so that its page can be shown again when the engine
// lost it (a crashed page process, a dead browser process): the service's page once the
// hand-over has happened; before that, the loading page and every script that ran in it,
// so that an error already shown is shown again and the page's state is what it was.
// Addresses are UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace vyn::shell {

class ShownPage {
 public:
  // `start_page`: the address of the loading page on the internal origin.
  explicit ShownPage(std::string start_page) : start_page_(std::move(start_page)) {}

  // A new top-level document of ours started loading at `address` (not an engine's error
  // page): nothing has run in it yet.
  void navigated(std::string_view address);
  // The view now shows `address` in the same document (a fragment or history change,
  // which keeps what ran in the page).
  void source_changed(std::string_view address);
  // The loading page again, with nothing run in it (a window that gave up on its page).
  void show_start_page();
  // A script ran in the current document.
  void script_ran(std::string script);

  // Whether the page to show again is the loading page (an engine that loads it from the
  // embedded bytes rather than by address needs to know).
  bool is_start_page() const { return shown_.empty(); }
  // Where a new or reloaded page is to go.
  const std::string& address() const { return shown_.empty() ? start_page_ : shown_; }
  // The scripts to run there once it has loaded, oldest first. They are forgotten here:
  // run again, they are remembered again.
  std::vector<std::string> take_scripts();

 private:
  std::string start_page_;
  std::string shown_;  // empty while the loading page is shown
  std::vector<std::string> scripts_;
};

}  // namespace vyn::shell
