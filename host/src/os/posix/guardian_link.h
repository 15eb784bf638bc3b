#pragma once
// What the launcher and the guardian (host/src/guardian) share. The guardian sits between
// the launcher and the service: it is the parent that every orphan of the service's tree
// falls back to, and ends that whole tree as soon as the launcher's end of the lifeline
// closes, whether the launcher closed it at an exit request or ended in any other way
// (killed, crashed): the kernel closes it for a launcher that is gone. It is two processes,
// each of which ends the tree when the other is gone, so that no single kill (nor one of
// the launcher and the guardian together, as a kill by the program's name does) leaves the
// tree running; see guardian/main.cpp.
#include <signal.h>

#include <cstdint>
#include <string_view>

namespace vyn::os::guardian {

// The guardian's program, beside the launcher's own.
inline constexpr std::string_view kProgram = "vyn-web-guardian";

// The guardian's descriptors besides its standard streams: the read end of the lifeline,
// whose one write end only the launcher holds, the write end of the report pipe, and the
// write end of the service's error pipe, which becomes the service's standard error. The
// guardian's own standard error is the launcher's, so that what the guardian itself says
// (a sanitizer's report in a test build) is never taken for the service's words.
inline constexpr int kLifelineFd = 3;
inline constexpr int kReportFd = 4;
inline constexpr int kErrorFd = 5;

// Whether a process that ended by `signal` failed on its own (a fault, an abort, a
// sanitizer's trap) rather than being ended from outside: both sides tell a failed guardian
// by it.
inline bool is_failure_signal(int signal) {
  switch (signal) {
    case SIGSEGV: case SIGBUS: case SIGILL: case SIGFPE: case SIGABRT: case SIGSYS: case SIGTRAP:
      return true;
    default:
      return false;
  }
}

// One report, written whole (far below PIPE_BUF, so never split or interleaved).
struct Report {
  // no_subreaper, no_signal_watch: the guardian cannot do its work (the value is errno),
  // so it starts nothing.
  enum Kind : std::int32_t {
    started = 1,
    start_failed = 2,
    exited = 3,
    killed = 4,
    no_subreaper = 5,
    no_signal_watch = 6
  };
  std::int32_t kind = 0;
  std::int32_t value = 0;  // the service's id, errno, exit status or signal
};

}  // namespace vyn::os::guardian
