#pragma once
// Starting the service as a hidden child and ending its whole process tree.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "error.h"
#include "launcher/service_package.h"
#include "launcher/user_data.h"
#include "launcher/vyn_process.h"
#include "os/process.h"

namespace vyn {

// Creates the workspace of `data`, then starts the service's first program: with the
// private Node.js in `app_dir`, npm fetching the package (a fetch, which run_service
// follows once it has ended well); without it, the user's npx, which fetches and runs the
// service itself. Each program runs with the service's environment (its home and npm
// cache from `data`), its standard error read into memory from now on, and its whole tree
// tied to the launcher's life (see os::ChildTie). Returns the child, still held (see
// os::ChildProcess).
Result<StartedService> start_service(const std::filesystem::path& app_dir, const UserData& data, std::uint16_t port,
                                     NpmNetwork network = NpmNetwork::online);

// The same for a portable folder: everything under `app_dir`.
inline Result<StartedService> start_service(const std::filesystem::path& app_dir, std::uint16_t port,
                                            NpmNetwork network = NpmNetwork::online) {
  return start_service(app_dir, portable_user_data(app_dir), port, network);
}

// The service itself, on the private Node.js, from the package a fetch has installed, in
// the workspace. After a fetch from the cache alone it keeps npm's offline setting, as
// npx gave it to the service: npm run by the service must not wait on the registry either.
Result<StartedService> run_service(const std::filesystem::path& app_dir, const UserData& data, std::uint16_t port,
                                   NpmNetwork network = NpmNetwork::online);

// The starts that may follow the first: `offline` starts it again in NpmNetwork::offline,
// `run` is run_service, told how the fetch before it ran.
using ServiceStart = std::function<Result<StartedService>()>;
using RunStart = std::function<Result<StartedService>(NpmNetwork)>;
struct FollowingStarts {
  ServiceStart offline;
  RunStart run;
};

// service_failure, with the steps that follow a stored child. A fetch that ended well is
// followed by `starts.run`, held in its place. A child whose npm said that the registry
// could not be reached (see is_unreachable_registry) is followed, once, by
// `starts.offline`; that is no failure. Neither follows once the shutdown has begun. When
// the start from the cache fails because npm's cache holds nothing, the text is the first
// start's: the network was the cause. An empty start gives no such step.
std::optional<std::string> check_service(VynProcess& process, const FollowingStarts& starts);

// The page's text for a stored child that has already ended with a failure: a status
// other than 0, or a signal. Nothing while it runs, after it ended with 0 (it may have
// handed over to a process of its own), or when nothing is stored. Never reaps the child.
std::optional<std::string> service_failure(VynProcess& process);

// Ends the stored child and every process below it, and waits for that; nothing is started
// after it. Nothing stored: returns at once. Failures are ignored. Runs again at every call
// with the same id.
void stop_service(VynProcess& process);

}  // namespace vyn
