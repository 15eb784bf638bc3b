#include "launcher/service_command.h"

#include "launcher/service_env.h"

namespace vyn {

namespace {

os::NativeString native_ascii(std::string_view ascii) { return os::NativeString(ascii.begin(), ascii.end()); }

os::NativeString joined_folders(const std::vector<std::filesystem::path>& folders) {
  os::NativeString joined;
  for (const auto& folder : folders) {
    if (!joined.empty()) joined += os::NativeChar(kPathListStyle == os::PathListStyle::windows ? ';' : ':');
    joined += folder.native();
  }
  return joined;
}

}  // namespace

std::vector<std::string> service_arguments(std::uint16_t port, std::string_view npm_prefix) {
  return {"--yes", "--prefix=" + std::string(npm_prefix), "@talvane-ai/vyn", "web", "--port", std::to_string(port)};
}

os::ChildCommand fetch_command(const PrivateNode& node, const std::filesystem::path& project, NpmNetwork network,
                               os::EnvList<os::NativeChar> env) {
  auto args = fetch_arguments<os::NativeChar>(project.native(), network);
  args.insert(args.begin(), node.npm_cli.native());
  env = with_path_first(std::move(env), joined_folders({node.bin_dir}), kPathListStyle);
  auto command = program_command(node.node, std::move(args), std::move(env));
  command.cwd = project;
  return command;
}

os::ChildCommand run_command(const PrivateNode& node, const std::filesystem::path& program,
                             const std::filesystem::path& project, std::uint16_t port,
                             os::EnvList<os::NativeChar> env) {
  std::vector<os::NativeString> args = {program.native(), native_ascii("web"), native_ascii("--port"),
                                        native_ascii(std::to_string(port))};
  const auto bins = (project / "node_modules" / ".bin").make_preferred();
  env = with_path_first(std::move(env), joined_folders({node.bin_dir, bins}), kPathListStyle);
  return program_command(node.node, std::move(args), std::move(env));
}

}  // namespace vyn
