// The claim is a listening Unix socket in the abstract namespace: binding the address is
// the lock, the kernel drops it with the last descriptor, so a crash or SIGKILL leaves
// nothing behind, and no runtime folder or session bus is needed. The abstract namespace is
// shared by every user of the network namespace, so the address carries the uid (in the
// key) and both ends check the other's credentials: a program of another user can neither
// pose as our first start nor ask it for anything.
#include "os/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>

#include "os/error_text.h"
#include "os/posix/fd.h"

namespace vyn::os {

constexpr std::string_view kAnswer = "forward\n";
constexpr std::size_t kMaxRequest = 1024;

struct FirstInstance::Channel {
  Fd listener;
  Fd stop_read;
  Fd stop_write;
  std::thread serving;
  bool stopped = false;

  ~Channel() {
    if (!serving.joinable()) return;
    const char byte = 0;
    (void)!::write(stop_write.get(), &byte, 1);
    serving.join();
  }
};

namespace {

using Clock = std::chrono::steady_clock;

struct Address {
  sockaddr_un addr{};
  socklen_t length = 0;
};

Address abstract_address(const std::string& key) {
  Address a;
  a.addr.sun_family = AF_UNIX;
  const std::string name = "vyn-web/" + key;
  const auto size = std::min(name.size(), sizeof a.addr.sun_path - 1);
  std::memcpy(a.addr.sun_path + 1, name.data(), size);  // sun_path[0] == 0: abstract
  a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return a;
}

bool same_user(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid();
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads one request line: the startup token. A client that sends nothing for a while is
// dropped, so it cannot hold up the starts behind it.
bool read_request(int fd, std::string& token) {
  const timeval limit{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char buffer[256];
  while (token.size() < kMaxRequest) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    token.append(buffer, static_cast<std::size_t>(got));
    if (const auto end = token.find('\n'); end != std::string::npos) {
      token.resize(end);
      return true;
    }
  }
  return false;
}

void serve_requests(FirstInstance::Channel& channel, const ForwardRequest& on_request) {
  for (;;) {
    pollfd fds[2] = {{channel.listener.get(), POLLIN, 0}, {channel.stop_read.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const int raw = ::accept4(channel.listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (raw < 0) continue;  // the client gave up meanwhile, or descriptors ran short for a moment
    auto client = std::make_shared<Fd>(raw);
    std::string token;
    if (!same_user(raw) || !read_request(raw, token)) continue;
    on_request(std::move(token), [client] {
      (void)!::send(client->get(), kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
      client->reset();
    });
  }
}

enum class Asked { answered, gone, queue_full, no_answer, foreign };

// Hands the token to the start that holds the address. `gone`: it ended (or was ending and
// dropped us) before it answered, so the address may be free to claim now. `queue_full`:
// its queue of waiting starts is full (it is stopped or stuck); a blocking connect would
// wait there with no deadline at all, so the socket never blocks and the caller tries again
// within its own deadline.
Asked ask_first(const Address& address, const std::string& token, Clock::time_point deadline) {
  const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return Asked::gone;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.addr), address.length) != 0)
    return errno == EAGAIN ? Asked::queue_full : Asked::gone;
  if (!same_user(fd.get())) return Asked::foreign;
  const std::string request = token + "\n";
  // Far below the socket's buffer, so a fresh connection takes it whole at once.
  if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return Asked::gone;
  std::string reply;
  for (;;) {
    pollfd p{fd.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Asked::no_answer;
    char buffer[64];
    const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return Asked::gone;
    reply.append(buffer, static_cast<std::size_t>(got));
    if (reply.size() >= kAnswer.size()) return reply.starts_with(kAnswer) ? Asked::answered : Asked::gone;
  }
}

}  // namespace

void FirstInstance::serve(ForwardRequest on_request) {
  auto& channel = *channel_;
  if (channel.serving.joinable() || channel.stopped) return;
  channel.serving = std::thread([&channel, on_request = std::move(on_request)] { serve_requests(channel, on_request); });
}

void FirstInstance::stop_serving() {
  auto& channel = *channel_;
  if (channel.stopped) return;
  channel.stopped = true;
  if (channel.serving.joinable()) {
    const char byte = 0;
    (void)!::write(channel.stop_write.get(), &byte, 1);
    channel.serving.join();
  }
  // The address stays bound (the claim), but the kernel refuses connections to a listener
  // shut for reading: later starts are told at once that we are going, not left to wait.
  ::shutdown(channel.listener.get(), SHUT_RD);
  // Starts already queued before the shutdown get the same word: their connection closes.
  const int flags = ::fcntl(channel.listener.get(), F_GETFL);
  ::fcntl(channel.listener.get(), F_SETFL, flags | O_NONBLOCK);
  for (int raw; (raw = ::accept4(channel.listener.get(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(raw);
}

Claim claim_instance(const std::string& key, const std::string& startup_token, std::chrono::milliseconds answer_within,
                     std::chrono::milliseconds claim_within) {
  const auto start = Clock::now();
  const auto deadline = start + std::max(answer_within, claim_within);
  const Address address = abstract_address(key);
  const auto no_answer = [&] { return NoAnswer{"no answer within " + std::to_string(answer_within.count()) + " ms"}; };
  for (;;) {
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return Unguarded{error_text(static_cast<std::uint32_t>(errno))};
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.addr), address.length) == 0) {
      // Starts that come before serve() wait in the backlog.
      if (::listen(listener.get(), 16) != 0) return Unguarded{error_text(static_cast<std::uint32_t>(errno))};
      int stop[2];
      if (::pipe2(stop, O_CLOEXEC) != 0) return Unguarded{error_text(static_cast<std::uint32_t>(errno))};
      auto channel = std::make_shared<FirstInstance::Channel>();
      channel->listener = std::move(listener);
      channel->stop_read = Fd(stop[0]);
      channel->stop_write = Fd(stop[1]);
      return FirstInstance(std::move(channel));
    }
    if (errno != EADDRINUSE) return Unguarded{error_text(static_cast<std::uint32_t>(errno))};
    switch (ask_first(address, startup_token, std::min(deadline, Clock::now() + answer_within))) {
      case Asked::answered: return HandedOver{};
      case Asked::foreign: return Unguarded{"the name is held by a program of another user"};
      case Asked::no_answer:
        return no_answer();
      case Asked::queue_full:
        // Nobody takes the waiting starts off its queue (stopped, or stuck): that is no
        // start on its way out, and it gets no longer than an answer would.
        if (Clock::now() >= start + answer_within)
          return no_answer();
        break;
      case Asked::gone: break;
    }
    // Between bind and listen, ending (its window closed: it lets us go on once it has
    // gone), or too many starts already waiting on it: try again shortly, within the
    // deadline for the whole claim.
    if (Clock::now() >= deadline)
      return no_answer();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace vyn::os
