/*
 * Turns the proxy variables of an environment list into rules for a web engine. no_proxy is read
 * only once some proxy was found. Its hosts are then added after the loopback entries.
 */
#include "shell/proxy_rules.h"

#include <string_view>

namespace vyn::shell {
namespace {

std::optional<std::string> proxy_variable(const os::EnvList<char>& env, std::string_view lower) {
  const os::EnvVar<char>* other_case = nullptr;
  for (const auto& var : env) {
    if (var.value.empty() || !os::same_env_name<char>(var.name, lower)) continue;
    // The exact lower-case name wins wherever it stands in the list; otherwise the first non-empty
    // other spelling is used.
    if (var.name == lower) return var.value;
    if (!other_case) other_case = &var;
  }
  if (!other_case) return std::nullopt;
  return other_case->value;
}

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// no_proxy is a comma-separated list; the web engines take the same host, domain and CIDR
// forms.
std::vector<std::string> host_list(std::string_view text) {
  std::vector<std::string> hosts;
  // For "a, ,b" the pieces are "a", " " and "b"; the blank one is dropped, and start ends at 6,
  // past the size of 5.
  for (std::size_t start = 0; start <= text.size();) {
    auto end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    if (const auto host = trimmed(text.substr(start, end - start)); !host.empty()) hosts.emplace_back(host);
    start = end + 1;
  }
  return hosts;
}

}  // namespace

std::optional<ProxyRules> proxy_rules(const os::EnvList<char>& env) {
  ProxyRules rules;
  rules.all = proxy_variable(env, "all_proxy");
  rules.http = proxy_variable(env, "http_proxy");
  rules.https = proxy_variable(env, "https_proxy");
  if (!rules.all && !rules.http && !rules.https) return std::nullopt;
  rules.ignore = {"localhost", "127.0.0.0/8", "::1"};
  if (const auto no_proxy = proxy_variable(env, "no_proxy")) {
    for (auto& host : host_list(*no_proxy)) {
      if (host == "*") {
        // A "*" anywhere in the list discards the proxies and the hosts gathered so far.
        ProxyRules direct;
        direct.direct = true;
        return direct;
      }
      rules.ignore.push_back(std::move(host));
    }
  }
  return rules;
}

}  // namespace vyn::shell
