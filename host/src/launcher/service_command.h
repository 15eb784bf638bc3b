#pragma once
// What is started for the service, and with which command. The arguments are the same
// everywhere; how the service's npx is reached differs, so each platform has its own
// service_command (launcher/<platform>/service_command.cpp), built from the command-line
// texts of os/command_line.h.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "os/process.h"

namespace vyn {

// Fixed names under the launcher folder.
inline constexpr std::string_view kWorkspaceFolder = "workspace";
inline constexpr std::string_view kVynHomeFolder = "vyn-home";
inline constexpr std::string_view kNpmCacheFolder = ".npm-cache";

// What npx is told: --yes @talvane-ai/vyn web --port <port>, the port in plain decimal.
std::vector<std::string> service_arguments(std::uint16_t port);

// This platform's way of starting the service from `app_dir`: the program file, its
// command and its environment (`env`, with what the form of Node.js found needs), without
// folder or streams. Fails when the program cannot be found.
Result<os::ChildCommand> service_command(const std::filesystem::path& app_dir, std::uint16_t port,
                                         os::EnvList<os::NativeChar> env);

}  // namespace vyn
