#include "shell/window_origin.h"

#include <gtest/gtest.h>

#include <thread>

namespace vyn {
namespace {

TEST(WindowOrigin, OnlyTheLoadingPageAndTheServiceAreShown) {
  const struct {
    const char* address;
    std::uint16_t port;
    bool shown;
  } cases[] = {
      // The loading page, on the internal origin over http, where both engines serve it;
      // https there would reach whatever listens on the loopback's port 443.
      {"http://vyn.localhost/index.html", 18966, true},
      {"http://vyn.localhost/", 0, true},
      {"http://vyn.localhost", 0, true},
      {"https://vyn.localhost/index.html", 18966, false},
      {"HTTP://VYN.LOCALHOST/index.html", 18966, true},
      {"http://vyn.localhost:8080/", 18966, false},
      {"http://vyn.localhost.evil/", 18966, false},
      {"http://x.vyn.localhost/", 18966, false},
      {"http://user@vyn.localhost/", 18966, false},
      // The service: scheme, host and port exactly.
      {"http://127.0.0.1:18966/", 18966, true},
      {"http://127.0.0.1:18966", 18966, true},
      {"http://127.0.0.1:18966/app/page?x=1#y", 18966, true},
      {"http://127.0.0.1:18966?x", 18966, true},
      {"http://127.0.0.1:18966#top", 18966, true},
      {"Http://127.0.0.1:18966/", 18966, true},
      {"http://127.0.0.1:18966/", 0, false},  // no service yet
      {"http://127.0.0.1:18967/", 18966, false},
      {"http://127.0.0.1:1896/", 18966, false},
      {"http://127.0.0.1:189660/", 18966, false},
      {"http://127.0.0.1/", 18966, false},
      {"http://127.0.0.1/", 80, true},  // http's own port is left out of the address
      {"http://127.0.0.1:80/", 80, true},
      {"https://127.0.0.1:18966/", 18966, false},
      {"ws://127.0.0.1:18966/", 18966, false},
      {"http://localhost:18966/", 18966, false},
      {"http://[::1]:18966/", 18966, false},
      {"http://127.0.0.2:18966/", 18966, false},
      {"http://127.0.0.1:18966@elsewhere.example/", 18966, false},
      {"http://user@127.0.0.1:18966/", 18966, false},
      {"http://127.0.0.1:18966.elsewhere.example/", 18966, false},
      {"http://127.0.0.1:18966\\@elsewhere.example/", 18966, true},  // the backslash ends the host
      // Other sites and schemes.
      {"https://example.com/", 18966, false},
      {"about:blank", 18966, false},
      {"data:text/html,hi", 18966, false},
      {"javascript:alert(1)", 18966, false},
      {"file:///etc/passwd", 18966, false},
      {"mailto:someone@example.com", 18966, false},
      {"ms-msdt:/id PCWDiagnostic", 18966, false},
      {"search-ms:query=x", 18966, false},
      {"blob:http://127.0.0.1:18966/uuid", 18966, true},  // made by the service
      {"blob:http://vyn.localhost/uuid", 18966, true},
      {"blob:https://example.com/uuid", 18966, false},
      {"blob:blob:http://127.0.0.1:18966/uuid", 18966, false},
      {"blob:", 18966, false},
      {"", 18966, false},
      {"http:", 18966, false},
      {"http:/127.0.0.1:18966/", 18966, false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::shown_in_window(c.address, c.port), c.shown) << c.address << " port " << c.port;
}

TEST(WindowOrigin, ThePortSetOnAnyThreadIsTheOneShown) {
  shell::ServiceOrigin origin;
  EXPECT_TRUE(origin.shows("http://vyn.localhost/index.html"));
  EXPECT_FALSE(origin.shows("http://127.0.0.1:18966/"));
  std::thread([&origin] { origin.set_port(18966, [](std::uint16_t) { return true; }); }).join();
  EXPECT_EQ(origin.port(), 18966);
  EXPECT_TRUE(origin.shows("http://127.0.0.1:18966/"));
  EXPECT_FALSE(origin.shows("http://127.0.0.1:8080/"));
}

}  // namespace
}  // namespace vyn
