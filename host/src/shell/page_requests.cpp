#include "shell/page_requests.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace vyn::shell {
namespace {

bool has_scheme(std::string_view address, std::string_view scheme) {
  if (address.size() <= scheme.size() || address[scheme.size()] != ':') return false;
  return std::ranges::equal(address.substr(0, scheme.size()), scheme, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

bool opens_in_browser(std::string_view address) {
  if (!has_scheme(address, "http") && !has_scheme(address, "https")) return false;
  // A well-formed address has these percent-encoded. Raw, they could split the address
  // into several arguments, or inject some, on the way to the browser's command line.
  return std::ranges::none_of(address, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'';
  });
}

bool is_file_address(std::string_view address) { return has_scheme(address, "file"); }

bool is_web_document(std::string_view address) {
  return std::ranges::any_of(std::initializer_list<std::string_view>{"http", "https", "about", "data", "blob"},
                             [&](std::string_view scheme) { return has_scheme(address, scheme); });
}

}  // namespace vyn::shell
