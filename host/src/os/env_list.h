#pragma once
// An environment as a list of name/value pairs in the platform's own code units (UTF-16
// on Windows, bytes elsewhere), so that what the launcher inherited reaches a child
// exactly as it was, whatever it contains.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::os {

template <class Char>
struct EnvVar {
  std::basic_string<Char> name;
  std::basic_string<Char> value;
  bool operator==(const EnvVar&) const = default;
};

template <class Char>
using EnvList = std::vector<EnvVar<Char>>;

// Splits "NAME=value". A name may itself start with '=' (Windows keeps each drive's
// current folder as "=C:=C:\dir"), so the separator is looked for from the second code
// unit on. An entry without a separator is no variable.
template <class Char>
std::optional<EnvVar<Char>> parse_env_entry(std::basic_string_view<Char> entry);

// Windows treats variable names without regard to letter case, and the service must see
// the same on every platform: "Http_Proxy" is HTTP_PROXY.
template <class Char>
bool same_env_name(std::basic_string_view<Char> a, std::basic_string_view<Char> b);

// What CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT: "name=value" and a NUL for
// each variable, ordered by name without regard to case (the order Windows keeps its
// own blocks in), then one more NUL. An empty list still gives the two final NULs.
template <class Char>
std::basic_string<Char> windows_env_block(EnvList<Char> env);

}  // namespace vyn::os
