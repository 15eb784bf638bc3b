#pragma once
// What is started for the service, and with which command. Where a private Node.js is
// bundled, the launcher runs two programs on its node, each by full path: npm, which
// fetches the package into the launcher's own project (launcher/service_package.h), then
// the package's program itself. Without one, the user's own npx fetches and runs it. How a
// program is started and how npx is found differ by platform
// (launcher/<platform>/service_command.cpp).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "launcher/service_package.h"
#include "os/command_line.h"
#include "os/process.h"

namespace vyn {

// Fixed names under the launcher folder.
inline constexpr std::string_view kWorkspaceFolder = "workspace";
inline constexpr std::string_view kVynHomeFolder = "vyn-home";
inline constexpr std::string_view kNpmCacheFolder = ".npm-cache";

// A bundled Node.js in the layout of Node.js's own downloads: its node, npm's program
// file, and the folder of node, npm and npx (the one that goes first on PATH).
struct PrivateNode {
  std::filesystem::path node;
  std::filesystem::path npm_cli;
  std::filesystem::path bin_dir;
};

// The launcher folder's private Node.js (node/), when both its node and its npm are files
// there: Windows node\node.exe and node\node_modules\npm\bin\npm-cli.js; elsewhere
// node/bin/node (executable) and node/lib/node_modules/npm/bin/npm-cli.js.
std::optional<PrivateNode> find_private_node(const std::filesystem::path& app_dir);

// npm fetching the service into `project` (which must exist), run there on the private
// node, with the node's folder first on PATH.
os::ChildCommand fetch_command(const PrivateNode& node, const std::filesystem::path& project, NpmNetwork network,
                               os::EnvList<os::NativeChar> env);

// The service: `<node> <program> web --port <port>`, with the node's folder and then the
// project's bins first on PATH, as npm would give them to a program it runs.
os::ChildCommand run_command(const PrivateNode& node, const std::filesystem::path& program,
                             const std::filesystem::path& project, std::uint16_t port,
                             os::EnvList<os::NativeChar> env);

// What the user's own npx is told: --yes --prefix=<npm_prefix> @talvane-ai/vyn web --port
// <port>, the port in plain decimal.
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

// Without a private Node.js: the user's npx as this platform finds it, with its command
// and environment (`env`, with what the platform needs), without folder or streams; npm's
// project folder is `npm_cache`, which must exist. Fails when npx cannot be found.
Result<os::ChildCommand> npx_command(std::uint16_t port, os::EnvList<os::NativeChar> env,
                                     const std::filesystem::path& npm_cache);

// Platform parts of the above. A program started by itself with these arguments after its
// own path (Windows: one command line the C runtime parses back into them).
os::ChildCommand program_command(const std::filesystem::path& program, std::vector<os::NativeString> args,
                                 os::EnvList<os::NativeChar> env);
// How this platform's PATH lists its folders.
extern const os::PathListStyle kPathListStyle;

}  // namespace vyn
