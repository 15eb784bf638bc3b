// Prints the launcher's own hook-call texts so that script tests run exactly what the host
// would hand to the web view. One request per input line, one answer per output line:
//   error <message as hex>   ->  the error hook call, as hex
//   timeout                  ->  the time-out hook call, as hex
//   navigation <port>        ->  the navigation call, as hex
//   port-taken <port>        ->  the hook call for a port another user holds, as hex
// Hex on both sides keeps any byte (NUL, CR, invalid UTF-8) intact through pipes and
// through the console layer of Wine. A bad request is answered by "!" and a reason.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "ready/hook_calls.h"

namespace {

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (ec != std::errc{} || end != hex.data() + i + 2) return std::nullopt;
    out += static_cast<char>(value);
  }
  return out;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

std::optional<std::uint16_t> port_of(std::string_view digits) {
  std::uint16_t port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return port;
}

std::string answer(std::string_view request) {
  const auto space = request.find(' ');
  const auto verb = request.substr(0, space);
  const auto arg = space == std::string_view::npos ? std::string_view{} : request.substr(space + 1);
  if (verb == "error") {
    const auto message = from_hex(arg);
    return message ? to_hex(vyn::error_hook_call(*message)) : "! message is not hex";
  }
  if (verb == "timeout" && space == std::string_view::npos) return to_hex(vyn::timeout_hook_call());
  if (verb == "navigation") {
    const auto port = port_of(arg);
    return port ? to_hex(vyn::navigation_call(*port)) : "! port is not a 16-bit number";
  }
  if (verb == "port-taken") {
    const auto port = port_of(arg);
    return port ? to_hex(vyn::port_taken_hook_call(*port)) : "! port is not a 16-bit number";
  }
  return "! unknown request";
}

}  // namespace

int main() {
  std::string line;
  int status = 0;
  while (std::getline(std::cin, line)) {
    if (line.ends_with('\r')) line.pop_back();
    const auto out = answer(line);
    if (out.starts_with('!')) status = 1;
    std::cout << out << '\n';
  }
  std::cout.flush();
  return std::cout ? status : 1;
}
