// The proxies the window's web engine is given: those of the environment, with the
// loopback always reached directly so that the hand-over to the service works.
#include "shell/proxy_rules.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vyn::shell {

// Readable in a failure message.
void PrintTo(const ProxyRules& rules, std::ostream* out) {
  // An unset proxy prints as "-", so a failure message tells it from one set to an empty string.
  const auto proxy = [](const std::optional<std::string>& p) { return p ? *p : std::string("-"); };
  *out << (rules.direct ? "direct" : "through") << " all=" << proxy(rules.all) << " http=" << proxy(rules.http)
       << " https=" << proxy(rules.https) << " ignore=";
  for (const auto& host : rules.ignore) *out << host << ",";
}

namespace {

const std::vector<std::string> kLoopback = {"localhost", "127.0.0.0/8", "::1"};

// Works on a copy, so kLoopback stays the same for the other rows. The extra entries go after the
// loopback ones, in the order given.
std::vector<std::string> loopback_and(std::vector<std::string> more) {
  auto all = kLoopback;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

using Proxy = std::optional<std::string>;

// Leaving out the last argument expects the loopback entries alone, as in the rows without a
// no_proxy variable.
ProxyRules through(Proxy all, Proxy http, Proxy https, std::vector<std::string> ignore = kLoopback) {
  ProxyRules rules;
  rules.all = std::move(all);
  rules.http = std::move(http);
  rules.https = std::move(https);
  rules.ignore = std::move(ignore);
  return rules;
}

// Only the flag is set: unlike through(), this does not fill the ignore list with kLoopback, so
// the "*" row expects no such list.
ProxyRules direct() {
  ProxyRules rules;
  rules.direct = true;
  return rules;
}

const Proxy none = std::nullopt;

TEST(ProxyRules, FollowTheEnvironmentWithTheLoopbackAlwaysExempt) {
  struct Case {
    const char* name;
    // A list rather than a map, because position matters: of Http_Proxy and HTTP_PROXY, the one
    // standing first is expected to win when no lower-case spelling is there.
    os::EnvList<char> env;
    // nullopt and direct() are different answers: no_proxy "*" alone expects nullopt, since no
    // proxy is named, while the same entry beside http_proxy expects direct().
    std::optional<ProxyRules> rules;
  };
  const Case cases[] = {
      {"no proxy variable: the system's settings apply", {{"PATH", "/usr/bin"}, {"NO_PROXY", "example.com"}},
       std::nullopt},
      {"empty values count as unset", {{"http_proxy", ""}, {"HTTPS_PROXY", ""}, {"all_proxy", ""}}, std::nullopt},
      {"http_proxy alone, loopback exempt", {{"http_proxy", "http://p:3128"}},
       through(none, "http://p:3128", none)},
      {"each scheme its own, all_proxy for the rest",
       {{"ALL_PROXY", "socks5://s:1080"}, {"HTTP_PROXY", "http://h:1"}, {"https_proxy", "http://t:2"}},
       through("socks5://s:1080", "http://h:1", "http://t:2")},
      {"any letter case counts", {{"Https_Proxy", "http://t:2"}},
       through(none, none, "http://t:2")},
      {"the lower-case spelling wins, wherever it stands",
       {{"HTTP_PROXY", "http://upper:1"}, {"Http_Proxy", "http://mixed:1"}, {"http_proxy", "http://lower:1"}},
       through(none, "http://lower:1", none)},
      {"without lower case, the first other spelling",
       {{"Http_Proxy", "http://mixed:1"}, {"HTTP_PROXY", "http://upper:1"}},
       through(none, "http://mixed:1", none)},
      {"an empty lower-case value gives way to another spelling",
       {{"http_proxy", ""}, {"HTTP_PROXY", "http://upper:1"}},
       through(none, "http://upper:1", none)},
      {"no_proxy merged after the loopback, trimmed, empty entries dropped",
       {{"http_proxy", "http://p:1"}, {"no_proxy", " example.com, ,.corp.test,10.0.0.0/8 ,"}},
       through(none, "http://p:1", none, loopback_and({"example.com", ".corp.test", "10.0.0.0/8"}))},
      {"no_proxy in lower case before NO_PROXY",
       {{"NO_PROXY", "upper.test"}, {"no_proxy", "lower.test"}, {"http_proxy", "http://p:1"}},
       through(none, "http://p:1", none, loopback_and({"lower.test"}))},
      {"an empty no_proxy gives way to NO_PROXY",
       {{"no_proxy", ""}, {"NO_PROXY", "upper.test"}, {"http_proxy", "http://p:1"}},
       through(none, "http://p:1", none, loopback_and({"upper.test"}))},
      {"no_proxy \"*\": nothing through a proxy", {{"http_proxy", "http://p:1"}, {"no_proxy", "a.test, *"}},
       direct()},
      {"\"*\" only as a whole entry", {{"http_proxy", "http://p:1"}, {"no_proxy", "*.test"}},
       through(none, "http://p:1", none, loopback_and({"*.test"}))},
      {"no_proxy alone names no proxy", {{"no_proxy", "*"}}, std::nullopt},
      {"names that only look alike are not proxies", {{"http_proxy_x", "http://p:1"}, {"HTTP-PROXY", "http://p:1"}},
       std::nullopt},
  };
  // The optionals are compared whole, so a row expecting nullopt fails if any rules come back,
  // even default ones. EXPECT lets the remaining rows run after a mismatch, and the name tells
  // which row it was.
  for (const auto& c : cases) EXPECT_EQ(proxy_rules(c.env), c.rules) << c.name;
}

}  // namespace
}  // namespace vyn::shell
