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

// What npx is told: --yes --prefix=<npm_prefix> @talvane-ai/vyn web --port <port>, the
// port in plain decimal.
//
// npx takes a package named without a version from the local project when there is one:
// the nearest folder, from the workspace up, that holds a package.json or node_modules,
// including its .npmrc. The workspace holds whatever the service puts there (projects
// cloned from anywhere), so npm is given a project folder of the launcher's own instead.
// Only on the command line does npm take `prefix` as the local project ("If set on the
// command line, then it forces non-global commands to run in the specified folder");
// from the environment it would set only the global one. npx still runs the service in
// its own current folder, the workspace.
std::vector<std::string> service_arguments(std::uint16_t port, std::string_view npm_prefix);

// This platform's way of starting the service from `app_dir`: the program file, its
// command and its environment (`env`, with what the form of Node.js found needs), without
// folder or streams; npm's project folder is `npm_cache`, which must exist. Fails when the
// program cannot be found.
Result<os::ChildCommand> service_command(const std::filesystem::path& app_dir, std::uint16_t port,
                                         os::EnvList<os::NativeChar> env, const std::filesystem::path& npm_cache);

}  // namespace vyn
