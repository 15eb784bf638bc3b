// The single-instance claim between two users. Its address lives in the abstract socket
// namespace, which every user of the machine shares, so a program of another user can bind
// our address first or connect to ours: neither side may take the other for a start of its
// own. The other user is a forked child that became nobody.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <variant>

#include "os/instance_lock.h"
#include "posix/as_nobody.h"

namespace vyn {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

std::string test_key(const char* what) {
  return "test-other-user-" + std::string(what) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// How a later start as nobody fared against our first start: 0 handed over, 1 unguarded
// (the name held by another user), 2 no answer, 3 it claimed the name itself.
int later_start_as_nobody(const std::string& key) {
  return test::run_as_nobody([&key] {
    const auto claim = os::claim_instance(key, "from nobody", 3000ms);
    if (std::holds_alternative<os::HandedOver>(claim)) return 0;
    if (const auto* u = std::get_if<os::Unguarded>(&claim))
      return u->reason.find("another user") != std::string::npos ? 1 : 4;
    if (std::holds_alternative<os::NoAnswer>(claim)) return 2;
    return 3;
  });
}

// A plain connection to the claim's address as nobody that asks as a later start would,
// without looking at who answers: 0 when the first start closed it without an answer, 1 when
// it answered, 2 when nothing came within the limit, 3 when it could not connect.
int raw_request_as_nobody(const std::string& key) {
  return test::run_as_nobody([&key] {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = "vyn-web/" + key;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0) return 3;
    const char request[] = "from nobody\n";
    if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) < 0) return 0;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return 2;
    char reply[64];
    return ::recv(fd, reply, sizeof reply, 0) > 0 ? 1 : 0;
  });
}

TEST(InstanceLockOtherUser, AFirstStartTakesNoRequestFromAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start a child as another user";
  const auto key = test_key("first-is-ours");
  auto claim = os::claim_instance(key, "", 1000ms);
  ASSERT_TRUE(std::holds_alternative<os::FirstInstance>(claim));
  std::atomic<int> requests{0};
  std::get<os::FirstInstance>(claim).serve([&requests](std::string, std::function<void()> answer) {
    ++requests;
    answer();
  });
  EXPECT_EQ(later_start_as_nobody(key), 1) << "0 handed over, 1 unguarded, 2 no answer, 3 claimed, 4 other reason";
  EXPECT_EQ(raw_request_as_nobody(key), 0) << "0 closed unanswered, 1 answered, 2 nothing, 3 no connection";
  EXPECT_EQ(requests.load(), 0);
  // Our own later start is still served: the refusals were the other user's only.
  EXPECT_TRUE(std::holds_alternative<os::HandedOver>(os::claim_instance(key, "", 10000ms)));
  EXPECT_EQ(requests.load(), 1);
}

TEST(InstanceLockOtherUser, AClaimHeldByAnotherUserIsNotAskedAndLeavesTheStartUnguarded) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start a child as another user";
  const auto key = test_key("first-is-nobodys");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // Nobody's first start answers every request it takes.
  const test::NobodyChild squatter([&key, &ready] {
    ::close(ready[0]);
    auto claim = os::claim_instance(key, "", 1000ms);
    if (!std::holds_alternative<os::FirstInstance>(claim)) return 1;
    std::get<os::FirstInstance>(claim).serve([](std::string, std::function<void()> answer) { answer(); });
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) return 2;
    for (;;) ::pause();
  });
  ::close(ready[1]);
  char byte = 0;
  const bool serving = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  ASSERT_TRUE(serving) << "nobody's first start did not come up";
  const auto claim = os::claim_instance(key, "from root", 3000ms);
  const auto* unguarded = std::get_if<os::Unguarded>(&claim);
  ASSERT_NE(unguarded, nullptr) << "index " << claim.index() << " (0 first, 1 handed over, 2 no answer)";
  EXPECT_EQ(unguarded->reason, "the name is held by a program of another user");
}

}  // namespace
}  // namespace vyn
