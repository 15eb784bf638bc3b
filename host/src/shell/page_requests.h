#pragma once
// What the window does with requests from the service's page that would take it elsewhere.
// Our program has one window: a request for another one is the user's wish to see that
// address in their own browser, and a page replaced by a dropped file would lose the
// service with no way back.
#include <string_view>

namespace vyn::shell {

// An http: or https: address (the scheme in any letter case): the only kind handed to the
// user's default browser. Anything else (mailto:, file:, javascript:, custom schemes) could
// start arbitrary programs from a page, so it is dropped; so is an address with white
// space, quotes or control characters, which no well-formed address holds raw.
bool opens_in_browser(std::string_view address);

// A file: address: never shown in the window itself.
bool is_file_address(std::string_view address);

// An address a frame of the page may show, as in any browser: a web page (http, https) or
// a document made by the page itself (about:, data:, blob:). Any other scheme belongs to a
// program of the desktop (mailto:, ms-msdt:, search-ms:) or the file system.
bool is_web_document(std::string_view address);

}  // namespace vyn::shell
