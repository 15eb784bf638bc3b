// What the system's socket table names for a port, as the launcher reads it: prints
// "<rows of this user> <rows of others>". The window stage uses it to check the Wine gap
// that its Windows stand-in service works around: a listener of the host is not in Wine's
// table.
//   socket-rows PORT
#include <cstdio>
#include <cstdlib>

#include "os/listener_owner.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto rows = vyn::os::loopback_listener_rows(static_cast<std::uint16_t>(std::atoi(argv[1])));
  std::printf("%u %u\n", rows.this_user, rows.others);
  return 0;
}
