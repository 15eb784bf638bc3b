#pragma once
// What the launcher and the guardian (host/src/guardian) share. The guardian sits between
// the launcher and the service: it starts the service, is the parent that every orphan of
// the service's tree falls back to, and ends that whole tree as soon as the launcher's end
// of the lifeline closes, whether the launcher closed it at an exit request or ended in any
// other way (killed, crashed): the kernel closes it for a launcher that is gone.
#include <cstdint>
#include <string_view>

namespace vyn::os::guardian {

// The guardian's program, beside the launcher's own.
inline constexpr std::string_view kProgram = "vyn-web-guardian";

// The guardian's descriptors besides its standard streams (its standard error is the one
// it hands the service): the read end of the lifeline, whose one write end only the
// launcher holds, and the write end of the report pipe.
inline constexpr int kLifelineFd = 3;
inline constexpr int kReportFd = 4;

// One report, written whole (far below PIPE_BUF, so never split or interleaved).
struct Report {
  enum Kind : std::int32_t { started = 1, start_failed = 2, exited = 3, killed = 4 };
  std::int32_t kind = 0;
  std::int32_t value = 0;  // the service's id, errno, exit status or signal
};

}  // namespace vyn::os::guardian
