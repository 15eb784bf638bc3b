#pragma once
// Starting the service as a hidden child and ending its whole process tree.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "error.h"
#include "launcher/user_data.h"
#include "launcher/vyn_process.h"
#include "os/process.h"

namespace vyn {

// Creates the workspace of `data`, then starts the service through the private Node.js in
// `app_dir` when it is there, or through the one on PATH, in the workspace with the
// service's environment (its home and npm cache from `data`), its standard error read into
// memory from now on, and its whole tree tied to the launcher's life (see
// os::ChildTie). Returns the child, still held (see os::ChildProcess).
Result<StartedService> start_service(const std::filesystem::path& app_dir, const UserData& data, std::uint16_t port);

// The same for a portable folder: everything under `app_dir`.
inline Result<StartedService> start_service(const std::filesystem::path& app_dir, std::uint16_t port) {
  return start_service(app_dir, portable_user_data(app_dir), port);
}

// The page's text for a stored child that has already ended with a failure: a status
// other than 0, or a signal. Nothing while it runs, after it ended with 0 (it may have
// handed over to a process of its own), or when nothing is stored. Never reaps the child.
std::optional<std::string> service_failure(VynProcess& process);

// Ends the stored child and every process below it, and waits for that. Nothing stored:
// returns at once. Failures are ignored. Runs again at every call with the same id.
void stop_service(VynProcess& process);

}  // namespace vyn
