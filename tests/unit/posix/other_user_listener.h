#pragma once
// A real listening socket owned by another user: a child process that gives up root for
// the nobody account before it makes the socket. Only root can make one.
#include <sys/types.h>

#include <cstdint>

namespace vyn::test {

enum class ListenAt { ipv4_loopback, ipv4_any, ipv6_any, ipv6_loopback_only };

class OtherUserListener {
 public:
  static constexpr uid_t kNobody = 65534;

  OtherUserListener(std::uint16_t port, ListenAt at);
  ~OtherUserListener();
  OtherUserListener(const OtherUserListener&) = delete;
  OtherUserListener& operator=(const OtherUserListener&) = delete;

  // True once the child listens as nobody.
  bool ok() const { return ok_; }

 private:
  pid_t child_ = -1;
  bool ok_ = false;
};

// Whether this process may make one.
bool can_listen_as_other_user();

}  // namespace vyn::test
