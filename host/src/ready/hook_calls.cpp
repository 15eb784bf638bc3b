#include "ready/hook_calls.h"

#include "os/utf8.h"

namespace vyn {

std::string json_string_literal(std::string_view message) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(message.size() + 2);
  out += '"';
  while (!message.empty()) {
    const auto byte = static_cast<unsigned char>(message.front());
    if (byte >= 0x80) {
      // The web view takes the script as UTF-8 text: an invalid sequence there would make
      // the whole call unreadable, so it becomes U+FFFD, as the page would show it anyway.
      const auto unit = os::first_utf8_unit(message);
      out += unit.valid ? message.substr(0, unit.length) : "\xEF\xBF\xBD";
      message.remove_prefix(unit.length);
      continue;
    }
    message.remove_prefix(1);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += hex[byte >> 4];
          out += hex[byte & 0xF];
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  out += '"';
  return out;
}

std::string error_hook_call(std::string_view message) {
  return "window.__vynError && window.__vynError(" + json_string_literal(message) + ")";
}

std::string timeout_hook_call() { return "window.__vynTimeout && window.__vynTimeout()"; }

std::string port_taken_hook_call(std::uint16_t port) {
  return "window.__vynPortTaken && window.__vynPortTaken(" + std::to_string(port) + ")";
}

std::string navigation_call(std::uint16_t port) {
  return "window.location.replace('http://127.0.0.1:" + std::to_string(port) + "/')";
}

}  // namespace vyn
