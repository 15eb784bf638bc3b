#include "os/listener_owner.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstring>
#include <optional>
#include <vector>

#include "os/win32/handle.h"

namespace vyn::os {
namespace {

// The table asked for, sized by the call itself; it can grow between two calls.
std::optional<std::vector<unsigned char>> listener_table(ULONG family) {
  std::vector<unsigned char> buffer;
  DWORD size = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD rc = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, family,
                                         TCP_TABLE_OWNER_PID_LISTENER, 0);
    if (rc == NO_ERROR && !buffer.empty()) return buffer;
    if (rc != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    buffer.assign(size, 0);
  }
  return std::nullopt;
}

// The process ids behind every listening socket a connection to 127.0.0.1:port reaches;
// false when a table cannot be read.
bool loopback_listener_pids(std::uint16_t port, std::vector<DWORD>& pids) {
  const DWORD wanted_port = htons(port);
  auto v4 = listener_table(AF_INET);
  if (!v4) return false;
  const auto* t4 = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4->data());
  for (DWORD i = 0; i < t4->dwNumEntries; ++i) {
    const auto& row = t4->table[i];
    if ((row.dwLocalPort & 0xFFFF) != wanted_port) continue;
    if (row.dwLocalAddr == htonl(INADDR_LOOPBACK) || row.dwLocalAddr == htonl(INADDR_ANY))
      pids.push_back(row.dwOwningPid);
  }
  // A system without IPv6 has no such table; an IPv6 socket reaches 127.0.0.1 only when
  // it is dual-stack on :: (which the table does not tell, so it counts) or on the mapped
  // loopback.
  if (auto v6 = listener_table(AF_INET6)) {
    static const unsigned char any[16] = {};
    static const unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
    const auto* t6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6->data());
    for (DWORD i = 0; i < t6->dwNumEntries; ++i) {
      const auto& row = t6->table[i];
      if ((row.dwLocalPort & 0xFFFF) != wanted_port) continue;
      if (!std::memcmp(row.ucLocalAddr, any, 16) || !std::memcmp(row.ucLocalAddr, mapped, 16))
        pids.push_back(row.dwOwningPid);
    }
  }
  return true;
}

// The user of a process's token, copied out; empty when it cannot be read.
std::vector<unsigned char> token_user(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  const Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  if (!IsValidSid(sid)) return {};
  const auto* begin = static_cast<const unsigned char*>(sid);
  return {begin, begin + GetLengthSid(sid)};
}

// Whether the process runs as `user`. One that cannot be opened or read (another user's,
// a protected one, one that is gone) is not this user's.
bool runs_as(DWORD pid, const std::vector<unsigned char>& user) {
  if (pid == GetCurrentProcessId()) return true;
  // 0 and 4 are the system's own; no program of a user listens as them.
  if (pid == 0 || pid == 4) return false;
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return false;
  const auto owner = token_user(process.get());
  return !owner.empty() && owner.size() == user.size() && EqualSid(const_cast<unsigned char*>(owner.data()),
                                                                   const_cast<unsigned char*>(user.data()));
}

}  // namespace

ListenerRows loopback_listener_rows(std::uint16_t port) {
  std::vector<DWORD> pids;
  if (!loopback_listener_pids(port, pids) || pids.empty()) return {};
  const auto self = token_user(GetCurrentProcess());
  ListenerRows rows;
  for (DWORD pid : pids) ++(!self.empty() && runs_as(pid, self) ? rows.this_user : rows.others);
  return rows;
}

}  // namespace vyn::os
