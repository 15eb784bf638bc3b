#pragma once
// What the window itself may show: the loading page on the internal origin and the pages of
// the service, nothing else. The window has no address bar and keeps the service's title,
// so any other page shown in it would pass for the service and could read the profile's
// storage of the origin it lands on; it opens in the user's browser instead, or nowhere.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

namespace vyn::shell {

// True for an address on the internal origin (http, no port) and for one on
// http://127.0.0.1:<service_port>, scheme and host in any letter case. A service port of 0
// (not known yet) allows only the internal origin. A blob: address counts as the origin it
// was made on.
//
// http://localhost:<port> is not the service: the name may resolve to ::1 first, where a
// program other than the one checked on 127.0.0.1 can listen, and the engine keeps its
// cookies and storage apart from 127.0.0.1's anyway, so nothing of the service is there.
bool shown_in_window(std::string_view address, std::uint16_t service_port);

// Whether what listens on the port now may be taken for the service.
using ListenerCheck = std::function<bool(std::uint16_t port)>;

// The service's port as the shell learns it, shared by the UI thread's navigation checks
// and the launcher thread that sets it, with the launcher's check of its listener.
class ServiceOrigin {
 public:
  void set_port(std::uint16_t port, ListenerCheck check);
  std::uint16_t port() const { return port_.load(std::memory_order_acquire); }
  bool shows(std::string_view address) const { return shown_in_window(address, port()); }
  // Whether the window may load `address` by itself now: any page it shows, but one of the
  // service only while its listener is still taken for the service. Whatever listens on
  // the port now need not be what was checked at the hand-over. Without a check, no page
  // of the service is.
  bool may_load(std::string_view address) const;

 private:
  std::atomic<std::uint16_t> port_{0};
  mutable std::mutex mutex_;
  ListenerCheck check_;  // under mutex_
};

}  // namespace vyn::shell
