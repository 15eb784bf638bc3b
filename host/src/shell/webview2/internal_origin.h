#pragma once
// The shell's own http origin. Nothing listens there: every request to it is answered from
// the embedded assets by the web view's resource-request event. A name under ".localhost"
// never leaves the machine, even should a request slip past the event.
#include <optional>
#include <string>
#include <string_view>

namespace vyn::shell::webview2 {

// "http://vyn.localhost", without a trailing slash.
const std::wstring& internal_origin();

// The address of an asset, from its key without the leading slash ("index.html").
std::wstring internal_url(std::string_view page);
// The request filter that routes the whole origin to the shell.
std::wstring internal_filter();

// The asset key a request asks for ("/index.html"), without query or fragment; the root
// asks for "/index.html". None for an address outside the origin.
std::optional<std::string> asset_key_for(std::wstring_view uri);

// Response headers, one "Name: value" per line. No Content-Encoding: the bytes served are
// already decompressed, because the web view does not decode a body handed to it.
std::wstring response_headers(std::string_view mime_type);

}  // namespace vyn::shell::webview2
