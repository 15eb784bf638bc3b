// A launcher that dies without its exit request: starts the service with its current
// folder as the launcher folder, as start_service does (tied to this process), then waits to
// be ended from outside, or, given a file, stops fatally (os::fatal) once that file exists.
//   tied-start <port> [<file that asks for a fatal stop>]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "launcher/service.h"
#include "os/fatal.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const auto app = std::filesystem::current_path();
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  auto started = vyn::start_service(app, port);
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
    return 1;
  }
  // Held for good: only our end lets the service go.
  static vyn::VynProcess process;
  process.hold(std::move(*started));
  // As the launcher's watcher looks: the service itself follows npm's fetch.
  const vyn::FollowingStarts starts{{}, [&](vyn::NpmNetwork network) {
    return vyn::run_service(app, vyn::portable_user_data(app), port, network);
  }};
  const auto look = [&] { (void)vyn::check_service(process, starts); };
  if (argc == 3) {
    const std::filesystem::path ask(argv[2]);
    std::error_code ec;
    while (!std::filesystem::exists(ask, ec)) {
      look();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    vyn::os::fatal("fatal stop asked for by the test");
  }
  for (;;) {
    look();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
