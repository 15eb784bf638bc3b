/*
 * Matches the address as plain text, case-sensitively, from the front.
 */
#include "shell/internal_origin.h"

namespace vyn::shell {

bool on_internal_origin(std::string_view address) {
  constexpr std::string_view scheme = "http://";
  if (!address.starts_with(scheme)) return false;
  std::string_view rest = address.substr(scheme.size());
  if (!rest.starts_with(kInternalHost)) return false;
  rest.remove_prefix(kInternalHost.size());
  // The host must end here: "vyn.localhost.example" leaves ".example", so it is refused.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace vyn::shell
