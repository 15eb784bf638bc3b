#pragma once
// The launcher's side of a child tied to it on Windows: the job object it runs in.
#include <windows.h>

#include "os/process.h"
#include "os/win32/handle.h"

namespace vyn::os {

struct ChildTie {
  // Kill-on-close, without breakaway: once the last handle to it closes (ours, the only
  // one, when this process ends however it ends), every process in it ends. Empty when the
  // system refused it; the child then runs as it would untied.
  Handle job;
  HANDLE process = nullptr;  // the child's, owned by its ChildProcess
  DWORD id = 0;
};

// A new job for `process`, still suspended, with the child in it; the tie without a job
// when the system refuses (we run in a job that allows none inside it).
ChildTiePtr tie_to_job(HANDLE process, DWORD id);

// "taskkill /PID <id> /T /F", waited for; failures ignored.
void run_tree_kill(DWORD id);

}  // namespace vyn::os
