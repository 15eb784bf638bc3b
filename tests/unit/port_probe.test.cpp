#include "ready/port_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/listener.h"

namespace vyn {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds elapsed_since(Clock::time_point t) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - t);
}

TEST(PortProbe, OpenPortAnswersTrue) {
  test::Listener listener;
  ASSERT_TRUE(listener.ok());
  EXPECT_TRUE(port_is_open(listener.port()));
  EXPECT_TRUE(port_is_open(listener.port()));  // the probe's own connection did not use it up
}

// Long enough that only a probe which ignores its time-out, or waits out a refusal, takes
// longer, however busy the machine: the system's own connect time-out is longer still.
constexpr milliseconds kGenerous{15000};

TEST(PortProbe, ClosedPortAnswersFalseAtOnce) {
  const auto port = test::closed_port();
  const auto start = Clock::now();
  EXPECT_FALSE(port_is_open(port, milliseconds(60000)));
  EXPECT_LT(elapsed_since(start), kGenerous);  // refused, not waited out
}

// An attempt that neither connects nor fails (Linux drops the handshake of a full queue)
// counts as closed once the time-out has run out, the default one or one given.
TEST(PortProbe, AttemptThatNeitherConnectsNorFailsCountsAsClosedAfterTheTimeout) {
  const struct {
    const char* what;
    std::optional<milliseconds> given;
    milliseconds waited;
  } cases[] = {
      {"the default time-out", std::nullopt, kConnectTimeout},
      {"a time-out given", milliseconds(1500), milliseconds(1500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::Listener listener(0, 0);  // never accepts
    ASSERT_TRUE(listener.ok());
    ASSERT_TRUE(listener.fill_backlog());
    const auto start = Clock::now();
    EXPECT_FALSE(c.given ? port_is_open(listener.port(), *c.given) : port_is_open(listener.port()));
    const auto took = elapsed_since(start);
    EXPECT_GE(took, c.waited - milliseconds(20)) << "took " << took.count() << " ms";
    EXPECT_LT(took, kGenerous);
  }
}

#ifndef _WIN32
// Sockets among this process's open descriptors.
int open_sockets() {
  int n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    n += std::filesystem::read_symlink(fd.path(), error).string().starts_with("socket:");
  }
  return n;
}

TEST(PortProbe, ProbeSocketIsNotInheritedByAChild) {
  // Hold a probe open (it waits on a full queue) while a shell starts and lists the
  // descriptors it inherited.
  test::Listener listener(0, 0);
  ASSERT_TRUE(listener.fill_backlog());
  const int before = open_sockets();
  std::atomic<bool> probing{true};
  std::thread probe([&] {
    port_is_open(listener.port(), milliseconds(20000));
    probing = false;
  });
  // Only a listing taken while the probe's socket exists tests anything.
  const auto start = Clock::now();
  while (open_sockets() == before && probing && elapsed_since(start) < kGenerous)
    std::this_thread::sleep_for(milliseconds(5));
  const bool opened = open_sockets() > before;
  std::string fds;
  if (FILE* p = ::popen("ls -l /proc/$$/fd", "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) fds += buf;
    ::pclose(p);
  }
  const bool held_throughout = opened && probing;
  listener.close();  // the probe's next handshake is refused, which ends it early
  probe.join();
  ASSERT_TRUE(held_throughout) << "the probe's socket was not open while the shell ran";
  // The test's own sockets are close-on-exec too, so the shell must see no socket at all.
  EXPECT_NE(fds.find("/dev/"), std::string::npos) << fds;  // the listing itself worked
  EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
}
#endif

}  // namespace
}  // namespace vyn
