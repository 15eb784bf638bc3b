#include "os/win32/job_tie.h"

#include <mutex>

namespace vyn::os {

namespace {

// The tie a fatal stop ends (the last one made). A tie is destroyed only under this lock,
// so the fatal stop may use the one it finds while it holds the lock.
std::mutex registry_mu;
ChildTie* registered = nullptr;

// How long a fatal stop waits for the child to be gone.
constexpr DWORD kFatalWaitMs = 5000;

}  // namespace

void ChildTieDeleter::operator()(ChildTie* tie) const {
  std::lock_guard lock(registry_mu);
  if (registered == tie) registered = nullptr;
  delete tie;  // closes the job: what still runs in it ends
}

ChildTiePtr tie_to_job(HANDLE process, DWORD id) {
  auto tie = ChildTiePtr(new ChildTie);
  tie->process = process;
  tie->id = id;
  // No security attributes: the handle is not inheritable, so no child keeps the job open.
  Handle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Neither JOB_OBJECT_LIMIT_BREAKAWAY_OK nor JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK: npm and
  // Node.js start further processes, and libuv asks for breakaway; here it is refused.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job.valid() && SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
      AssignProcessToJobObject(job.get(), process))
    tie->job = std::move(job);
  std::lock_guard lock(registry_mu);
  registered = tie.get();
  return tie;
}

void end_tied_tree_now() {
  // A fatal stop may come from a thread that holds the lock (it never should); then the
  // job still ends the tree once this process is gone.
  std::unique_lock lock(registry_mu, std::try_to_lock);
  if (!lock.owns_lock() || !registered) return;
  if (registered->job.valid()) {
    TerminateJobObject(registered->job.get(), 1);
    WaitForSingleObject(registered->process, kFatalWaitMs);
  } else {
    run_tree_kill(registered->id);
  }
}

}  // namespace vyn::os
