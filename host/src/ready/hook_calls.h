#pragma once
// The three script texts through which the host drives the page. Each is built as a new
// string and handed to the web view whole.
#include <cstdint>
#include <string>
#include <string_view>

namespace vyn {

// `message` as a JSON string literal: quote, backslash and control bytes escaped, valid
// UTF-8 copied as it is, each invalid part of it (see os::first_utf8_unit) as U+FFFD.
std::string json_string_literal(std::string_view message);

// window.__vynError && window.__vynError("<message>")
std::string error_hook_call(std::string_view message);

// window.__vynTimeout && window.__vynTimeout()
std::string timeout_hook_call();

// window.__vynPortTaken && window.__vynPortTaken(<port>): the page says, in its own words,
// that a program of another user holds the port.
std::string port_taken_hook_call(std::uint16_t port);

// window.location.replace('http://127.0.0.1:<port>/')
std::string navigation_call(std::uint16_t port);

}  // namespace vyn
