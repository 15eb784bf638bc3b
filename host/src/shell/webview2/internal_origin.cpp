#include "shell/webview2/internal_origin.h"

#include "shell/internal_origin.h"

namespace vyn::shell::webview2 {

const std::wstring& internal_origin() {
  static const std::wstring origin = L"http://" + std::wstring(kInternalHost.begin(), kInternalHost.end());
  return origin;
}

std::wstring internal_url(std::string_view page) {
  std::wstring url(internal_origin());
  url += L'/';
  url.append(page.begin(), page.end());  // asset keys are ASCII
  return url;
}

std::wstring internal_filter() { return internal_origin() + L"/*"; }

std::optional<std::string> asset_key_for(std::wstring_view uri) {
  if (!uri.starts_with(internal_origin())) return std::nullopt;
  uri.remove_prefix(internal_origin().size());
  // "http://vyn.localhost.evil/" and ":8080" are other origins.
  if (!uri.empty() && uri.front() != L'/') return std::nullopt;
  uri = uri.substr(0, uri.find_first_of(L"?#"));
  if (uri.empty() || uri == L"/") return "/index.html";
  std::string key;
  for (wchar_t c : uri) {
    if (c > 0x7E) return std::nullopt;  // no asset has such a name
    key += static_cast<char>(c);
  }
  return key;
}

std::wstring response_headers(std::string_view mime_type) {
  std::wstring headers = L"Content-Type: ";
  headers.append(mime_type.begin(), mime_type.end());
  if (mime_type.starts_with("text/")) headers += L"; charset=utf-8";
  return headers;
}

}  // namespace vyn::shell::webview2
