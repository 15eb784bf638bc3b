// Whose program listens on the service port, read from the kernel's own tables: the
// parsing on written tables, and the whole check on real sockets of this user and of
// nobody.
#include "os/listener_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "os/posix/listening_sockets.h"
#include "posix/other_user_listener.h"
#include "support/listener.h"

namespace vyn {
namespace {

using os::ListenerRows;
using os::TcpTable;

// One table line as the kernel writes it: each 32-bit word of the address as the number
// it is in memory, the port and state in hex.
std::string table_line(TcpTable kind, const std::string& address, unsigned port, const char* state, unsigned uid) {
  // Sixteen bytes hold either family; an IPv4 address fills only the first four, so the loop below
  // prints one word for v4 and four for v6.
  unsigned char bytes[16] = {};
  const int family = kind == TcpTable::v4 ? AF_INET : AF_INET6;
  EXPECT_EQ(::inet_pton(family, address.c_str(), bytes), 1) << address;
  std::string hex;
  for (int i = 0; i < (kind == TcpTable::v4 ? 1 : 4); ++i) {
    std::uint32_t word;
    std::memcpy(&word, bytes + 4 * i, 4);
    char part[9];
    std::snprintf(part, sizeof part, "%08X", word);
    hex += part;
  }
  char line[256];
  // The port is printed as a plain number, 18966 as 4A16, without the byte order of the address.
  // The uid stands after the timer and retransmit fields; the 0 and 4242 behind it are the timeout
  // and inode columns.
  std::snprintf(line, sizeof line, "   0: %s:%04X %s:0000 %s 00000000:00000000 00:00000000 00000000 %5u        0 4242 1",
                hex.c_str(), port, kind == TcpTable::v4 ? "00000000" : "00000000000000000000000000000000", state,
                uid);
  return line;
}

const char* kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

TEST(ListeningSockets, OnlyListenersThatTheLoopbackReachesOnThePortCount) {
  const struct {
    const char* what;
    TcpTable kind;
    const char* address;
    unsigned port;
    const char* state;
    bool counts;
  } cases[] = {
      {"127.0.0.1, listening", TcpTable::v4, "127.0.0.1", 18966, "0A", true},
      {"0.0.0.0, listening", TcpTable::v4, "0.0.0.0", 18966, "0A", true},
      {"another port", TcpTable::v4, "127.0.0.1", 18967, "0A", false},
      {"an established connection", TcpTable::v4, "127.0.0.1", 18966, "01", false},
      {"another loopback address", TcpTable::v4, "127.0.0.2", 18966, "0A", false},
      {"a LAN address", TcpTable::v4, "192.168.1.5", 18966, "0A", false},
      {":: (dual-stack)", TcpTable::v6, "::", 18966, "0A", true},
      {"::ffff:127.0.0.1", TcpTable::v6, "::ffff:127.0.0.1", 18966, "0A", true},
      {"::1", TcpTable::v6, "::1", 18966, "0A", false},
      {"::, another port", TcpTable::v6, "::", 1, "0A", false},
  };
  for (const auto& c : cases) {
    const std::string table = kHeader + table_line(c.kind, c.address, c.port, c.state, 1234) + "\n";
    const auto uids = os::loopback_listener_uids(table, c.kind, 18966);
    if (c.counts) {
      // Ends the test here on an empty result, before uids[0] is read.
      ASSERT_EQ(uids.size(), 1u) << c.what;
      EXPECT_EQ(uids[0], 1234u) << c.what;
    } else {
      EXPECT_TRUE(uids.empty()) << c.what;
    }
  }
}

TEST(ListeningSockets, EveryOwnerOfTheTableIsGivenAndBrokenLinesAreSkipped) {
  // The ZZZZZZZZ line has the right port (0050 is 80) and state, so only its unreadable address
  // keeps uid 7 out of the result. The last line must count even though the text stops right after
  // it.
  const std::string table = std::string(kHeader) + table_line(TcpTable::v4, "127.0.0.1", 80, "0A", 0) + "\n" +
                            "   1: garbage\n" + "\n" + table_line(TcpTable::v4, "0.0.0.0", 80, "0A", 65534) + "\n" +
                            "   2: ZZZZZZZZ:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000 7 0 1 1\n" +
                            table_line(TcpTable::v4, "127.0.0.1", 80, "0A", 1000);  // no line end
  // The uids come in table order, and a broken line between two good ones does not end the
  // reading.
  EXPECT_EQ(os::loopback_listener_uids(table, TcpTable::v4, 80), (std::vector<uid_t>{0, 65534, 1000}));
  EXPECT_TRUE(os::loopback_listener_uids("", TcpTable::v4, 80).empty());
  EXPECT_TRUE(os::loopback_listener_uids(kHeader, TcpTable::v6, 80).empty());
}

TEST(ListenerOwner, OnRealSockets) {
  if (!test::can_listen_as_other_user()) GTEST_SKIP() << "only root can listen as another user";
  const struct {
    const char* what;
    std::optional<test::ListenAt> nobody;  // where nobody listens, if anywhere
    bool ours;                             // whether this process listens on 127.0.0.1
    ListenerRows rows;
  } cases[] = {
      {"nobody on 127.0.0.1", test::ListenAt::ipv4_loopback, false, {.this_user = 0, .others = 1}},
      {"nobody on 0.0.0.0", test::ListenAt::ipv4_any, false, {.this_user = 0, .others = 1}},
      {"nobody on :: (dual-stack)", test::ListenAt::ipv6_any, false, {.this_user = 0, .others = 1}},
      {"ours on 127.0.0.1", std::nullopt, true, {.this_user = 1, .others = 0}},
      {"ours on 127.0.0.1, nobody on ::1 only", test::ListenAt::ipv6_loopback_only, true, {.this_user = 1, .others = 0}},
      {"nothing", std::nullopt, false, {}},
  };
  for (const auto& c : cases) {
    const auto port = test::closed_port();
    std::optional<test::Listener> own;
    if (c.ours) {
      own.emplace(port);
      ASSERT_TRUE(own->ok()) << c.what;
    }
    // Declared inside the loop, so the sockets and the child of one row are gone before the next
    // row starts. In the ::1 row both listeners can share the port, because they are of different
    // families and the child's takes IPv6 only.
    std::optional<test::OtherUserListener> other;
    if (c.nobody) {
      other.emplace(port, *c.nobody);
      ASSERT_TRUE(other->ok()) << c.what;
    }
    const auto rows = os::loopback_listener_rows(port);
    EXPECT_EQ(rows.this_user, c.rows.this_user) << c.what;
    EXPECT_EQ(rows.others, c.rows.others) << c.what;
  }
}

}  // namespace
}  // namespace vyn
