/*
 * Checks the translation between the app's internal origin and its asset keys, using plain strings
 * and no web view. One direction builds the addresses and the request filter, the other turns a
 * requested address back into a key, or into nothing when it lies outside the origin. The tests
 * share no state and can run in any order.
 */
#include "shell/webview2/internal_origin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vyn::shell::webview2 {
namespace {

TEST(WebView2Origin, AddressesOfTheOrigin) {
  EXPECT_EQ(internal_url("index.html"), L"http://vyn.localhost/index.html");
  EXPECT_EQ(internal_filter(), L"http://vyn.localhost/*");
}

TEST(WebView2Origin, RequestToAssetKey) {
  struct Case {
    const wchar_t* uri;
    std::optional<std::string> key;
  };
  // The origin must match as a whole: a longer host name, a port or https yields no key, so
  // comparing prefixes would not be enough.
  const Case cases[] = {
      {L"http://vyn.localhost/index.html", "/index.html"},
      {L"http://vyn.localhost/index.html?reload=1#top", "/index.html"},
      {L"http://vyn.localhost/", "/index.html"},
      {L"http://vyn.localhost", "/index.html"},
      {L"http://vyn.localhost/favicon.ico", "/favicon.ico"},
      {L"http://vyn.localhost/a/b.css#x", "/a/b.css"},
      {L"http://vyn.localhost.example/index.html", std::nullopt},
      {L"http://vyn.localhost:8080/index.html", std::nullopt},
      {L"https://vyn.localhost/index.html", std::nullopt},
      {L"http://127.0.0.1:18966/", std::nullopt},
      {L"http://vyn.localhost/\u00e9.html", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_key_for(c.uri), c.key) << testing::PrintToString(std::wstring(c.uri));
}

TEST(WebView2Origin, HeadersNameTheTypeAndNoEncoding) {
  EXPECT_EQ(response_headers("text/html"), L"Content-Type: text/html; charset=utf-8");
  EXPECT_EQ(response_headers("image/png"), L"Content-Type: image/png");
}

}  // namespace
}  // namespace vyn::shell::webview2
