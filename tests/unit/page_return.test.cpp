// The page a window goes back to by itself after its page was lost: the service's only
// while the launcher's check still takes what listens on the port, on real sockets.
#include "shell/page_return.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ready/hook_calls.h"
#include "ready/listener_check.h"
#include "support/listener.h"

namespace vyn::shell {
namespace {

const std::string start = "http://vyn.localhost/index.html";
using Scripts = std::vector<std::string>;

TEST(PageReturn, TheServicesPageOnlyWhileItsListenerIsStillTaken) {
  enum class Port { ours, closed };
  const struct {
    const char* what;
    bool service_shown;      // the window showed the service's page (else the loading page)
    Port port;
    bool with_check;         // the launcher gave its check with the port
    bool back_to_service;    // where the window goes: the service's page, or the loading page
    bool says_port_taken;    // the loading page is told who holds the port
  } cases[] = {
      {"service shown, our listener", true, Port::ours, true, true, false},
      {"service shown, nothing listens any more", true, Port::closed, true, false, true},
      {"service shown, no check given", true, Port::ours, false, false, true},
      {"loading page shown, nothing listens", false, Port::closed, true, false, false},
  };
  for (const auto& c : cases) {
    std::optional<test::Listener> own(std::in_place);
    ASSERT_TRUE(own->ok()) << c.what;
    const auto port = own->port();
    if (c.port == Port::closed) own->close();
    const std::string service = "http://127.0.0.1:" + std::to_string(port) + "/page";

    ServiceOrigin origin;
    origin.set_port(port, c.with_check ? ListenerCheck(listener_taken_for_service) : ListenerCheck());
    ShownPage shown(start);
    shown.navigated(c.service_shown ? service : start);
    Scripts ran;
    PendingScripts pending([&ran](const std::string& s) { ran.push_back(s); });
    pending.restart(shown.take_scripts());

    check_page_to_return_to(shown, pending, origin);
    pending.page_loaded();
    EXPECT_EQ(shown.address(), c.back_to_service ? service : start) << c.what;
    EXPECT_EQ(ran, c.says_port_taken ? Scripts{port_taken_hook_call(port)} : Scripts{}) << c.what;
  }
}

}  // namespace
}  // namespace vyn::shell
