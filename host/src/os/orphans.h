#pragma once
// Descendants of the service whose parent ends before them. POSIX hands such a process to
// init, where no link leads to it any more and the tree kill would miss it. Once
// adopt_orphans() has run, this process is their parent instead (a child subreaper): the
// tree kill finds them below it, and those that end during the run are reaped at once so
// that no zombies pile up. Children this process started itself are left to their owners.
// Windows keeps no such links and needs none: its tree kill works from what taskkill finds.
namespace vyn::os {

// Idempotent; call before the service starts.
void adopt_orphans();

}  // namespace vyn::os
