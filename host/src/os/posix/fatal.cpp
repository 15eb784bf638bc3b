#include "os/fatal.h"

#include "os/process.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vyn::os {

void fatal(std::string_view message) {
  std::string line(message);
  line += '\n';
  // write(2) rather than stdio: nothing may be flushed or destroyed on the way out.
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
  // The service goes first, as at every other way out.
  end_tied_tree_now();
  std::abort();
}

void stop_after_message(std::string_view message, int code) {
  std::string line(message);
  line += '\n';
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
  end_tied_tree_now();
  ::_exit(code);
}

}  // namespace vyn::os
