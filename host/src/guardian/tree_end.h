#pragma once
// Ending everything below the calling process, which is a child subreaper: every process
// that its children started, wherever it went, has come back to it or is still below it.
namespace vyn::guardian {

// Stops, kills and reaps every process below this one; returns once none is left (or after
// a bounded wait for processes that will not go).
void end_tree();

}  // namespace vyn::guardian
