#pragma once
// The service listens on 127.0.0.1, and the hand-over must reach it directly. WebView2
// never sends loopback requests to a proxy, but WebKit's system resolver does when the
// proxy comes from the environment (http_proxy and friends) and no_proxy does not name the
// loopback: the window would then show the proxy's error instead of the service. So when
// the environment names a proxy, the same proxies are given to the web engine explicitly,
// with the loopback added to the exceptions. Without one, the system's settings apply.
#include <optional>
#include <string>
#include <vector>

#include "os/env_list.h"

namespace vyn::shell {

struct ProxyRules {
  bool direct = false;                // no_proxy is "*": nothing goes through a proxy
  std::optional<std::string> all;     // all_proxy: every scheme without one of its own
  std::optional<std::string> http;
  std::optional<std::string> https;
  std::vector<std::string> ignore;    // hosts, domains and CIDR ranges reached directly
  bool operator==(const ProxyRules&) const = default;
};

// The rules the environment asks for, or nothing when it names no proxy. Variables are
// read in any letter case, the lower-case spelling first as curl and libproxy read them;
// an empty value counts as unset.
std::optional<ProxyRules> proxy_rules(const os::EnvList<char>& env);

}  // namespace vyn::shell
