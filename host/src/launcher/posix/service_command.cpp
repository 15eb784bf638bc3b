// POSIX starts each program directly with an argument vector: the private node by its full
// path, or the first npx on PATH when no Node.js is bundled.
#include "launcher/service_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vyn {

const os::PathListStyle kPathListStyle = os::PathListStyle::posix;

namespace {

bool is_file(const std::filesystem::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_executable_file(const std::filesystem::path& path) {
  return is_file(path) && ::access(path.c_str(), X_OK) == 0;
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

std::optional<PrivateNode> find_private_node(const std::filesystem::path& app_dir) {
  // Absolute: the children start in other folders, and these paths are their arguments.
  std::error_code ec;
  const auto root = std::filesystem::absolute(app_dir / "node", ec);
  if (ec) return std::nullopt;
  PrivateNode node{root / "bin" / "node", root / "lib" / "node_modules" / "npm" / "bin" / "npm-cli.js", root / "bin"};
  if (!is_executable_file(node.node) || !is_file(node.npm_cli)) return std::nullopt;
  return node;
}

os::ChildCommand program_command(const std::filesystem::path& program, std::vector<os::NativeString> args,
                                 os::EnvList<char> env) {
  os::ChildCommand command;
  command.program = program;
  command.argv = {program.native()};
  for (auto& arg : args) command.argv.push_back(std::move(arg));
  command.env = std::move(env);
  return command;
}

Result<os::ChildCommand> npx_command(std::uint16_t port, os::EnvList<char> env, const std::filesystem::path& npm_cache) {
  auto npx = find_on_path("npx");
  if (!npx) return std::unexpected(Error{"program not found"});
  os::ChildCommand command;
  command.program = std::move(*npx);
  command.argv = {"npx"};
  // The argument reaches npx as it is, so the folder goes as an absolute path.
  std::error_code ec;
  const auto prefix = std::filesystem::absolute(npm_cache, ec);
  for (auto& arg : service_arguments(port, (ec ? npm_cache : prefix).native())) command.argv.push_back(std::move(arg));
  command.env = std::move(env);
  return command;
}

}  // namespace vyn
