#include "os/env_list.h"

#include <algorithm>

namespace vyn::os {

namespace {

template <class Char>
Char ascii_upper(Char c) {
  return c >= Char('a') && c <= Char('z') ? Char(c - Char('a') + Char('A')) : c;
}

}  // namespace

template <class Char>
std::optional<EnvVar<Char>> parse_env_entry(std::basic_string_view<Char> entry) {
  if (entry.empty()) return std::nullopt;
  const auto eq = entry.find(Char('='), 1);
  if (eq == entry.npos) return std::nullopt;
  return EnvVar<Char>{std::basic_string<Char>(entry.substr(0, eq)), std::basic_string<Char>(entry.substr(eq + 1))};
}

template <class Char>
bool same_env_name(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  return std::ranges::equal(a, b, [](Char x, Char y) { return ascii_upper(x) == ascii_upper(y); });
}

template <class Char>
std::basic_string<Char> windows_env_block(EnvList<Char> env) {
  std::ranges::stable_sort(env, [](const EnvVar<Char>& a, const EnvVar<Char>& b) {
    return std::ranges::lexicographical_compare(a.name, b.name, [](Char x, Char y) {
      // Code units compared as unsigned numbers, so non-ASCII names sort after ASCII ones.
      using U = std::make_unsigned_t<Char>;
      return static_cast<U>(ascii_upper(x)) < static_cast<U>(ascii_upper(y));
    });
  });
  std::basic_string<Char> block;
  for (const auto& var : env) {
    block += var.name;
    block += Char('=');
    block += var.value;
    block += Char('\0');
  }
  if (env.empty()) block += Char('\0');
  block += Char('\0');
  return block;
}

template std::optional<EnvVar<char>> parse_env_entry(std::basic_string_view<char>);
template std::optional<EnvVar<wchar_t>> parse_env_entry(std::basic_string_view<wchar_t>);
template std::optional<EnvVar<char16_t>> parse_env_entry(std::basic_string_view<char16_t>);
template bool same_env_name(std::basic_string_view<char>, std::basic_string_view<char>);
template bool same_env_name(std::basic_string_view<wchar_t>, std::basic_string_view<wchar_t>);
template bool same_env_name(std::basic_string_view<char16_t>, std::basic_string_view<char16_t>);
template std::basic_string<wchar_t> windows_env_block(EnvList<wchar_t>);
template std::basic_string<char16_t> windows_env_block(EnvList<char16_t>);

}  // namespace vyn::os
