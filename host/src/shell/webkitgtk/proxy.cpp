// The proxies of the environment, loopback exempt, given to WebKit explicitly (see
// shell/proxy_rules.h for why); without one, the system's settings apply unchanged.
#include <vector>

#include "os/environment.h"
#include "shell/proxy_rules.h"
#include "shell/webkitgtk/proxy.h"

namespace vyn::shell::webkitgtk {

void apply_proxy_environment(WebKitWebsiteDataManager* data) {
  const auto rules = proxy_rules(os::current_environment());
  if (!rules) return;
  if (rules->direct) {
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    return;
  }
  std::vector<const char*> ignore_list;
  for (const auto& host : rules->ignore) ignore_list.push_back(host.c_str());
  ignore_list.push_back(nullptr);

  WebKitNetworkProxySettings* settings =
      webkit_network_proxy_settings_new(rules->all ? rules->all->c_str() : nullptr, ignore_list.data());
  if (rules->http) webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http", rules->http->c_str());
  if (rules->https) webkit_network_proxy_settings_add_proxy_for_scheme(settings, "https", rules->https->c_str());
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace vyn::shell::webkitgtk
