#include <windows.h>

#include "os/process.h"
#include "os/win32/job_tie.h"

namespace vyn::os {

std::optional<int> ChildProcess::wait(std::optional<std::chrono::milliseconds> limit) {
  if (!held_) return std::nullopt;
  const auto process = reinterpret_cast<HANDLE>(native_);
  const DWORD ms = limit ? static_cast<DWORD>(limit->count()) : INFINITE;
  if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return std::nullopt;
  return static_cast<int>(code);
}

std::optional<ChildExit> ChildProcess::peek_exit() const {
  if (!held_) return std::nullopt;
  const auto process = reinterpret_cast<HANDLE>(native_);
  // Asked only once the process has ended: a running one reads STILL_ACTIVE (259), which a
  // process may also return as its status.
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return std::nullopt;
  return ChildExit{ChildExit::Kind::code, code};
}

void ChildProcess::end_tied_tree() {}  // the job ends it once we are gone

void ChildProcess::release() {
  tie_.reset();  // before the handle that the tie's user may still wait on
  if (!held_) return;
  CloseHandle(reinterpret_cast<HANDLE>(native_));
  held_ = false;
}

}  // namespace vyn::os
