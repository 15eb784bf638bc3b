/*
 * Checks three decisions made from an address alone: whether it goes to the browser, whether it
 * names a file, and whether a frame may show it. The scheme is matched in any letter case and has
 * to be complete, so "httpx:" and a bare "http" are both turned down.
 */
#include "shell/page_requests.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

TEST(PageRequests, OnlyWebAddressesGoToTheBrowser) {
  // The two answers are separate columns because many addresses are neither, such as mailto: or
  // about:blank, while no row is both. A leading space is not trimmed away: it makes the address
  // fail. Percent-encoded blanks and quotes pass, as do letters outside ASCII.
  const struct {
    const char* address;
    bool browser;
    bool file;
  } cases[] = {
      {"http://browser.test/a?b=1", true, false},
      {"https://browser.test/", true, false},
      {"HTTPS://BROWSER.TEST/", true, false},
      {"Http://x", true, false},
      {"mailto:someone@browser.test", false, false},
      {"ftp://browser.test/file.txt", false, false},
      {"file:///home/user/report.csv", false, true},
      {"FILE:///C:/Users/report.csv", false, true},
      {"javascript:alert(1)", false, false},
      {"data:text/html,hi", false, false},
      {"about:blank", false, false},
      {"httpx://browser.test/", false, false},
      {"http", false, false},
      {"https", false, false},
      {"file", false, false},
      {" http://browser.test/", false, false},
      // Raw white space, quotes and control characters: never handed on.
      {"http://browser.test/a b", false, false},
      {"http://browser.test/a\tb", false, false},
      {"https://browser.test/\" --new-window evil", false, false},
      {"https://browser.test/it's", false, false},
      {"https://browser.test/\x01", false, false},
      {"https://browser.test/\x7F", false, false},
      {"https://browser.test/a%20b%22c", true, false},
      {"https://bücher.test/straße", true, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::opens_in_browser(c.address), c.browser) << c.address;
    EXPECT_EQ(shell::is_file_address(c.address), c.file) << c.address;
  }
}

// This list is wider than the browser's: about:, data: and blob: addresses are documents a frame
// can hold, though the first two are refused for the browser above. Schemes that could start
// another program, such as ms-msdt: or search-ms:, are refused.
TEST(PageRequests, FramesShowWebDocumentsOnly) {
  const struct {
    const char* address;
    bool web;
  } cases[] = {
      {"https://maps.example/embed?q=1", true},
      {"http://127.0.0.1:8080/", true},
      {"HTTP://X/", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"data:text/html,hi", true},
      {"blob:http://127.0.0.1:18966/0b6d", true},
      {"mailto:someone@browser.test", false},
      {"ms-msdt:/id PCWDiagnostic", false},
      {"search-ms:query=x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://browser.test/", false},
      {"httpx://x/", false},
      {"about", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::is_web_document(c.address), c.web) << c.address;
}

}  // namespace
}  // namespace vyn
