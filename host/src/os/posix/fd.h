#pragma once
#include <unistd.h>

#include "os/unique_handle.h"

namespace vyn::os {

struct FdTraits {
  using type = int;
  static type none() { return -1; }
  static bool valid(type fd) { return fd >= 0; }
  static void close(type fd) { ::close(fd); }
};

// Sole owner of a file descriptor; closes it at the end of its scope.
using Fd = UniqueHandle<FdTraits>;

}  // namespace vyn::os
