#pragma once
#include <string_view>

namespace vyn::os {

// Writes the message to stderr, ends the service's tree if one was started (see
// end_tied_tree_now), and ends the process at once, without unwinding or clean-up:
// fast-fail code 7 on Windows, abort() on Linux. Reserved for states the launcher cannot
// recover from.
[[noreturn]] void fatal(std::string_view message);

// The stop after the user has been told why (a message box): the message to stderr too, the
// service's tree ended, then the process ends at once with `code`. An expected stop, not a
// crash: no fast-fail, so that the system's error reporting records nothing.
[[noreturn]] void stop_after_message(std::string_view message, int code);

}  // namespace vyn::os
