// The service listens on 127.0.0.1, and the hand-over must reach it directly. WebView2
// never sends loopback requests to a proxy, but WebKit's system resolver does when the
// proxy comes from the environment (http_proxy and friends) and no_proxy does not name the
// loopback: the window would then show the proxy's error instead of the service. So when
// the environment names a proxy, the same proxies are given to WebKit explicitly, with the
// loopback added to the exceptions. Without one, the system's settings apply unchanged.
#include <optional>
#include <string>
#include <vector>

#include "os/env_list.h"
#include "os/environment.h"
#include "shell/webkitgtk/core.h"

namespace vyn::shell::webkitgtk {
namespace {

// A non-empty variable in any letter case, the lower-case spelling first as curl and
// libproxy read it.
std::optional<std::string> proxy_variable(const os::EnvList<char>& env, std::string_view lower) {
  const os::EnvVar<char>* other_case = nullptr;
  for (const auto& var : env) {
    if (var.value.empty() || !os::same_env_name<char>(var.name, lower)) continue;
    if (var.name == lower) return var.value;
    if (!other_case) other_case = &var;
  }
  if (!other_case) return std::nullopt;
  return other_case->value;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && g_ascii_isspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && g_ascii_isspace(text.back())) text.remove_suffix(1);
  return text;
}

// no_proxy is a comma-separated list; WebKit takes the same host, domain and CIDR forms.
std::vector<std::string> host_list(std::string_view text) {
  std::vector<std::string> hosts;
  for (std::size_t start = 0; start <= text.size();) {
    auto end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    if (const auto host = trimmed(text.substr(start, end - start)); !host.empty()) hosts.emplace_back(host);
    start = end + 1;
  }
  return hosts;
}

}  // namespace

void apply_proxy_environment(WebKitWebsiteDataManager* data) {
  const auto env = os::current_environment();
  const auto all = proxy_variable(env, "all_proxy");
  const auto http = proxy_variable(env, "http_proxy");
  const auto https = proxy_variable(env, "https_proxy");
  if (!all && !http && !https) return;

  std::vector<std::string> ignore{"localhost", "127.0.0.0/8", "::1"};
  if (const auto no_proxy = proxy_variable(env, "no_proxy")) {
    for (auto& host : host_list(*no_proxy)) {
      if (host == "*") {
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        return;
      }
      ignore.push_back(std::move(host));
    }
  }
  std::vector<const char*> ignore_list;
  for (const auto& host : ignore) ignore_list.push_back(host.c_str());
  ignore_list.push_back(nullptr);

  WebKitNetworkProxySettings* settings =
      webkit_network_proxy_settings_new(all ? all->c_str() : nullptr, ignore_list.data());
  if (http) webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http", http->c_str());
  if (https) webkit_network_proxy_settings_add_proxy_for_scheme(settings, "https", https->c_str());
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace vyn::shell::webkitgtk
