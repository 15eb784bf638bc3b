#include "ready/listener_check.h"

#include <thread>

#include "os/tcp_probe.h"

namespace vyn {

ListenerVerdict judge_listener(os::ListenerRows rows, bool answers) {
  if (rows.others > 0) return ListenerVerdict::another_users;
  if (rows.this_user > 0) return ListenerVerdict::taken;
  return answers ? ListenerVerdict::cannot_tell : ListenerVerdict::none;
}

ListenerVerdict look_at_listener(std::uint16_t port, const ListenerLook& look) {
  ListenerVerdict verdict = ListenerVerdict::none;
  for (unsigned i = 0; i < look.looks; ++i) {
    if (i > 0) std::this_thread::sleep_for(look.pause);
    const auto rows = os::loopback_listener_rows(port);
    // Only a table that names no one leaves the answer to count.
    const bool answers = rows.this_user + rows.others == 0 && os::tcp_connect_loopback(port, look.connect_timeout);
    verdict = judge_listener(rows, answers);
    if (verdict != ListenerVerdict::cannot_tell) break;
  }
  return verdict;
}

bool listener_taken_for_service(std::uint16_t port) { return look_at_listener(port) == ListenerVerdict::taken; }

}  // namespace vyn
