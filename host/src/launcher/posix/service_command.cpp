// Linux runs the service's npx directly: the private Node.js's node/bin/npx when it is an
// executable file, with node/bin in front of the child's PATH so that npx and the package
// it runs find the bundled node; otherwise the first npx on PATH, with PATH as it is.
#include "launcher/service_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "launcher/service_env.h"
#include "os/command_line.h"

namespace vyn {

namespace {

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
  const char* value = std::getenv("PATH");
  if (!value) return std::nullopt;
  for (const auto& folder : os::split_search_path<char>(value, os::PathListStyle::posix)) {
    // Absolute, because the child changes into the workspace before it is executed.
    std::error_code ec;
    auto candidate = std::filesystem::absolute(std::filesystem::path(folder) / name, ec);
    if (!ec && is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

Result<os::ChildCommand> service_command(const std::filesystem::path& app_dir, std::uint16_t port,
                                         os::EnvList<char> env, const std::filesystem::path& npm_cache) {
  os::ChildCommand command;
  const auto private_bin = app_dir / "node" / "bin";
  const auto private_npx = private_bin / "npx";
  if (is_executable_file(private_npx)) {
    command.program = private_npx;
    command.argv = {private_npx.native()};
    env = with_path_first(std::move(env), private_bin.native());
  } else {
    auto npx = find_on_path("npx");
    if (!npx) return std::unexpected(Error{"program not found"});
    command.program = std::move(*npx);
    command.argv = {"npx"};
  }
  // The argument reaches npx as it is, so the folder goes as an absolute path.
  std::error_code ec;
  const auto prefix = std::filesystem::absolute(npm_cache, ec);
  for (auto& arg : service_arguments(port, (ec ? npm_cache : prefix).native())) command.argv.push_back(std::move(arg));
  command.env = std::move(env);
  return command;
}

}  // namespace vyn
