#pragma once
#include <string_view>

namespace vyn::os {

// Writes the message to stderr, ends the service's tree if one was started (see
// end_tied_tree_now), and ends the process at once, without unwinding or clean-up:
// fast-fail code 7 on Windows, abort() on Linux. Reserved for states the launcher cannot
// recover from.
[[noreturn]] void fatal(std::string_view message);

}  // namespace vyn::os
