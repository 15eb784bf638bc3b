#include "launcher/service_env.h"

#include <algorithm>
#include <array>

namespace vyn {

namespace {

// Proxy variables of any letter case are removed, so that npm and the service reach the
// mirror and the loopback directly.
constexpr std::array<std::string_view, 6> kRemoved = {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                                                     "http_proxy", "https_proxy", "all_proxy"};

template <class Char>
std::basic_string<Char> widen(std::string_view ascii) {
  return std::basic_string<Char>(ascii.begin(), ascii.end());
}

}  // namespace

template <class Char>
os::EnvList<Char> service_environment(os::EnvList<Char> inherited, std::basic_string<Char> vyn_home,
                                      std::basic_string<Char> npm_cache) {
  os::EnvList<Char> set = {
      {widen<Char>("VYN_HOME"), std::move(vyn_home)},
      {widen<Char>("npm_config_registry"), widen<Char>(kRegistryMirror)},
      {widen<Char>("npm_config_cache"), std::move(npm_cache)},
      {widen<Char>("npm_config_fetch_retries"), widen<Char>(kFetchRetries)},
      {widen<Char>("npm_config_fetch_timeout"), widen<Char>(kFetchTimeoutMs)},
      {widen<Char>("NO_PROXY"), widen<Char>(kNoProxyValue)},
  };
  const auto changed = [&](const os::EnvVar<Char>& var) {
    const std::basic_string_view<Char> name = var.name;
    const auto same = [&](std::basic_string_view<Char> other) { return os::same_env_name<Char>(name, other); };
    return std::ranges::any_of(set, [&](const auto& s) { return same(s.name); }) ||
           std::ranges::any_of(kRemoved, [&](std::string_view r) { return same(widen<Char>(r)); });
  };
  std::erase_if(inherited, changed);
  for (auto& var : set) inherited.push_back(std::move(var));
  return inherited;
}

template <class Char>
os::EnvList<Char> with_npm_offline(os::EnvList<Char> env) {
  const auto name = widen<Char>("npm_config_offline");
  std::erase_if(env, [&](const os::EnvVar<Char>& var) { return os::same_env_name<Char>(var.name, name); });
  env.push_back({name, widen<Char>("true")});
  return env;
}

template <class Char>
os::EnvList<Char> with_path_first(os::EnvList<Char> env, std::basic_string<Char> folders, os::PathListStyle style) {
  const auto name = widen<Char>("PATH");
  const bool windows = style == os::PathListStyle::windows;
  const auto path = std::ranges::find_if(env, [&](const os::EnvVar<Char>& var) {
    return windows ? os::same_env_name<Char>(var.name, name) : var.name == name;
  });
  if (path == env.end()) {
    env.push_back({name, std::move(folders)});
  } else if (path->value.empty()) {
    path->value = std::move(folders);
  } else {
    path->value = std::move(folders) + Char(windows ? ';' : ':') + path->value;
  }
  return env;
}

template os::EnvList<char> service_environment(os::EnvList<char>, std::string, std::string);
template os::EnvList<wchar_t> service_environment(os::EnvList<wchar_t>, std::wstring, std::wstring);
template os::EnvList<char16_t> service_environment(os::EnvList<char16_t>, std::u16string, std::u16string);
template os::EnvList<char> with_npm_offline(os::EnvList<char>);
template os::EnvList<wchar_t> with_npm_offline(os::EnvList<wchar_t>);
template os::EnvList<char16_t> with_npm_offline(os::EnvList<char16_t>);
template os::EnvList<char> with_path_first(os::EnvList<char>, std::string, os::PathListStyle);
template os::EnvList<wchar_t> with_path_first(os::EnvList<wchar_t>, std::wstring, os::PathListStyle);

}  // namespace vyn
