#include "os/posix/listening_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <charconv>
#include <cstring>
#include <optional>

namespace vyn::os {
namespace {

constexpr std::string_view kListen = "0A";  // TCP_LISTEN, as the table writes the state

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find(' ');
    out.push_back(line.substr(0, end));
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  }
  return out;
}

template <class T>
std::optional<T> number(std::string_view text, int base) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The kernel writes each 32-bit word of the address as the number it is in memory, that
// is in this machine's byte order: read back the same way, the words give the address's
// bytes again.
std::optional<std::array<std::uint32_t, 4>> address_words(std::string_view hex, std::size_t words) {
  if (hex.size() != words * 8) return std::nullopt;
  std::array<std::uint32_t, 4> out{};
  for (std::size_t i = 0; i < words; ++i) {
    auto word = number<std::uint32_t>(hex.substr(i * 8, 8), 16);
    if (!word) return std::nullopt;
    out[i] = *word;
  }
  return out;
}

std::array<std::uint32_t, 4> words_of(const unsigned char (&bytes)[16]) {
  std::array<std::uint32_t, 4> out{};
  std::memcpy(out.data(), bytes, sizeof bytes);
  return out;
}

bool reaches_loopback(const std::array<std::uint32_t, 4>& address, TcpTable kind) {
  if (kind == TcpTable::v4) {
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    return address[0] == loopback || address[0] == htonl(INADDR_ANY);
  }
  // A socket on :: takes IPv4 connections too unless it was made IPv6-only, which the
  // table does not tell: it counts.
  const unsigned char any[16] = {};
  const unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
  return address == words_of(any) || address == words_of(mapped);
}

}  // namespace

std::vector<uid_t> loopback_listener_uids(std::string_view table, TcpTable kind, std::uint16_t port) {
  std::vector<uid_t> uids;
  const std::size_t words = kind == TcpTable::v4 ? 1 : 4;
  while (!table.empty()) {
    const auto end = table.find('\n');
    const auto line = table.substr(0, end);
    table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ..."
    const auto f = fields(line);
    if (f.size() < 8 || f[3] != kListen) continue;
    const auto colon = f[1].find(':');
    if (colon == std::string_view::npos) continue;
    const auto address = address_words(f[1].substr(0, colon), words);
    const auto local_port = number<std::uint16_t>(f[1].substr(colon + 1), 16);
    const auto uid = number<uid_t>(f[7], 10);
    if (!address || !local_port || !uid || *local_port != port) continue;
    if (reaches_loopback(*address, kind)) uids.push_back(*uid);
  }
  return uids;
}

}  // namespace vyn::os
