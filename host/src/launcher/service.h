#pragma once
// Starting the service as a hidden child and ending its whole process tree.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "error.h"
#include "launcher/user_data.h"
#include "launcher/vyn_process.h"
#include "os/process.h"

namespace vyn {

// Whether npm may ask the registry (the service is then the registry's latest), or must
// start the package from its cache alone.
enum class NpmNetwork { online, offline };

// Creates the workspace of `data`, then starts the service through the private Node.js in
// `app_dir` when it is there, or through the one on PATH, in the workspace with the
// service's environment (its home and npm cache from `data`), its standard error read into
// memory from now on, and its whole tree tied to the launcher's life (see
// os::ChildTie). Returns the child, still held (see os::ChildProcess).
Result<StartedService> start_service(const std::filesystem::path& app_dir, const UserData& data, std::uint16_t port,
                                     NpmNetwork network = NpmNetwork::online);

// The same for a portable folder: everything under `app_dir`.
inline Result<StartedService> start_service(const std::filesystem::path& app_dir, std::uint16_t port,
                                            NpmNetwork network = NpmNetwork::online) {
  return start_service(app_dir, portable_user_data(app_dir), port, network);
}

// Starts the service again in NpmNetwork::offline.
using OfflineStart = std::function<Result<StartedService>()>;

// service_failure, with one second chance: a stored child whose npm said that the registry
// could not be reached (see is_unreachable_registry) is followed, once, by `offline`,
// which is held in its place, unless the shutdown has begun; that is no failure. When the
// second start fails because npm's cache holds nothing, the text is the first start's: the
// network was the cause. An empty `offline` gives no second chance.
std::optional<std::string> check_service(VynProcess& process, const OfflineStart& offline);

// The page's text for a stored child that has already ended with a failure: a status
// other than 0, or a signal. Nothing while it runs, after it ended with 0 (it may have
// handed over to a process of its own), or when nothing is stored. Never reaps the child.
std::optional<std::string> service_failure(VynProcess& process);

// Ends the stored child and every process below it, and waits for that; nothing is started
// after it. Nothing stored: returns at once. Failures are ignored. Runs again at every call
// with the same id.
void stop_service(VynProcess& process);

}  // namespace vyn
