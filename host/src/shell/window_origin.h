#pragma once
// What the window itself may show: the loading page on the internal origin and the pages of
// the service, nothing else. The window has no address bar and keeps the service's title,
// so any other page shown in it would pass for the service and could read the profile's
// storage of the origin it lands on; it opens in the user's browser instead, or nowhere.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace vyn::shell {

// True for an address on the internal origin (http or https, no port) and for one on
// http://127.0.0.1:<service_port>, scheme and host in any letter case. A service port of 0
// (not known yet) allows only the internal origin. A blob: address counts as the origin it
// was made on.
//
// http://localhost:<port> is not the service: the name may resolve to ::1 first, where a
// program other than the one checked on 127.0.0.1 can listen, and the engine keeps its
// cookies and storage apart from 127.0.0.1's anyway, so nothing of the service is there.
bool shown_in_window(std::string_view address, std::uint16_t service_port);

// The service's port as the shell learns it, shared by the UI thread's navigation checks
// and the launcher thread that sets it.
class ServiceOrigin {
 public:
  void set_port(std::uint16_t port) { port_.store(port, std::memory_order_release); }
  std::uint16_t port() const { return port_.load(std::memory_order_acquire); }
  bool shows(std::string_view address) const { return shown_in_window(address, port()); }

 private:
  std::atomic<std::uint16_t> port_{0};
};

}  // namespace vyn::shell
