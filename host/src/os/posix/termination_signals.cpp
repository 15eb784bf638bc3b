#include "os/termination_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "os/fatal.h"
#include "os/posix/fd.h"

namespace vyn::os {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The handler's only way out: one byte into a pipe that the watch's thread reads. Both ends
// never block; when nobody reads, a full pipe simply drops the byte.
int signal_pipe[2] = {-1, -1};

void on_termination_signal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

void catch_signals_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) fatal("cannot create the signal pipe");
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (int s : kSignals) {
      // Whoever started us with the signal ignored (nohup, a shell's background job) meant
      // this program to go on through it: an inherited "ignore" is kept.
      struct sigaction before {};
      if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
      ::sigaction(s, &action, nullptr);
    }
  });
}

// Empties the pipe; true when it held anything.
bool drain(int fd) {
  bool any = false;
  char buffer[64];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return any;
  }
}

}  // namespace

struct TerminationWatch::State {
  Fd stop_read, stop_write;  // one byte ends the thread
  std::thread thread;
};

TerminationWatch::TerminationWatch(std::function<void()> on_signal) : state_(std::make_unique<State>()) {
  catch_signals_once();
  (void)drain(signal_pipe[0]);
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) fatal("cannot create the signal watch's pipe");
  state_->stop_read.reset(stop[0]);
  state_->stop_write.reset(stop[1]);
  state_->thread = std::thread([stop = stop[0], on_signal = std::move(on_signal)] {
    for (;;) {
      pollfd fds[] = {{signal_pipe[0], POLLIN, 0}, {stop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;  // EINTR: a signal came in on this thread
      if (fds[1].revents != 0) return;
      if (fds[0].revents != 0 && drain(signal_pipe[0])) on_signal();
    }
  });
}

TerminationWatch::~TerminationWatch() {
  const char byte = 1;
  (void)!::write(state_->stop_write.get(), &byte, 1);
  state_->thread.join();
}

}  // namespace vyn::os
