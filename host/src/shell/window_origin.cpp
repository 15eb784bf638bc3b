#include "shell/window_origin.h"

#include <algorithm>
#include <optional>
#include <cctype>
#include <string>
#include <utility>

#include "shell/internal_origin.h"

namespace vyn::shell {
namespace {

bool same_letters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The scheme and the authority (userinfo, host, port) of an absolute hierarchical address,
// or nothing when it is not one.
struct Origin {
  std::string_view scheme;
  std::string_view authority;
};

std::optional<Origin> origin_of(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || address.substr(colon, 3) != "://") return std::nullopt;
  const auto rest = address.substr(colon + 3);
  // Where the authority ends, as the URL standard reads it; a backslash counts for http(s).
  const auto end = rest.find_first_of("/?#\\");
  return Origin{address.substr(0, colon), rest.substr(0, end)};
}

}  // namespace

bool shown_in_window(std::string_view address, std::uint16_t service_port) {
  // A blob: address carries the origin of the page that made it: the service's own data
  // (a file it lets the user save) is the service's.
  if (address.size() > 5 && same_letters(address.substr(0, 5), "blob:")) address.remove_prefix(5);
  const auto origin = origin_of(address);
  if (!origin) return false;
  // An authority with user information ("127.0.0.1:80@elsewhere") or anything but the
  // exact host and port is some other origin; the engines hand addresses over normalised,
  // so an exact comparison loses nothing of ours.
  if (!same_letters(origin->scheme, "http")) return false;
  if (same_letters(origin->authority, kInternalHost)) return true;
  if (service_port == 0) return false;
  const std::string service = "127.0.0.1:" + std::to_string(service_port);
  // Port 80 is http's own: the engine drops it from the address.
  return origin->authority == service || (service_port == 80 && origin->authority == "127.0.0.1");
}

void ServiceOrigin::set_port(std::uint16_t port, ListenerCheck check) {
  std::lock_guard lock(mutex_);
  check_ = std::move(check);
  port_.store(port, std::memory_order_release);
}

bool ServiceOrigin::may_load(std::string_view address) const {
  const auto port = this->port();
  if (!shown_in_window(address, port)) return false;
  // The internal origin is what a port of 0 allows; anything else shown is the service's.
  if (shown_in_window(address, 0)) return true;
  ListenerCheck check;
  {
    std::lock_guard lock(mutex_);
    check = check_;
  }
  return check && check(port);
}

}  // namespace vyn::shell
