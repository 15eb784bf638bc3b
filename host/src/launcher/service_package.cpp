#include "launcher/service_package.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "os/read_file.h"

namespace vyn {

namespace fs = std::filesystem;

namespace {

// A package.json is small; anything far larger is not one npm wrote.
constexpr std::size_t kManifestLimit = 1 << 20;

template <class Char>
std::basic_string<Char> widen(std::string_view ascii) {
  return std::basic_string<Char>(ascii.begin(), ascii.end());
}

fs::path relative_path(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end())).lexically_normal();
}

Error no_program(std::string_view why) { return Error{std::string(kServicePackage) + " has no program to run: " + std::string(why)}; }

}  // namespace

fs::path service_project(const fs::path& npm_cache) { return npm_cache / "_service"; }

fs::path service_package_dir(const fs::path& project) {
  return project / "node_modules" / fs::path(std::string(kServicePackage)).make_preferred();
}

Result<void> write_service_project(const fs::path& project) {
  const auto file = project / "package.json";
  if (const auto held = os::read_regular_file(file, kManifestLimit); held && *held == kServiceProjectManifest) return {};
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << kServiceProjectManifest;
  out.close();
  if (!out) return std::unexpected(Error{"cannot write " + file.string()});
  return {};
}

template <class Char>
std::vector<std::basic_string<Char>> fetch_arguments(const std::basic_string<Char>& project, NpmNetwork network) {
  std::vector<std::basic_string<Char>> args;
  for (const auto* arg : {"update", "--ignore-scripts", "--no-audit", "--no-fund", "--no-update-notifier"})
    args.push_back(widen<Char>(arg));
  if (network == NpmNetwork::online) args.push_back(widen<Char>("--prefer-online"));
  args.push_back(widen<Char>("--prefix=") + project);
  return args;
}

Result<fs::path> service_program(std::string_view manifest, const fs::path& package_dir) {
  const auto doc = nlohmann::json::parse(manifest, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::unexpected(no_program("its package.json is not a JSON object"));
  const auto bin = doc.find("bin");
  if (bin == doc.end()) return std::unexpected(no_program("its package.json has no bin"));
  const std::string unscoped(kServicePackage.substr(kServicePackage.find('/') + 1));
  std::optional<fs::path> chosen;
  if (bin->is_string()) {
    chosen = relative_path(bin->get<std::string>());
  } else if (bin->is_object()) {
    // As npm: the one file the bins name (under any names), or the bin named as the package.
    std::set<fs::path> files;
    for (const auto& [name, file] : bin->items())
      if (file.is_string()) files.insert(relative_path(file.get<std::string>()));
    const auto named = bin->find(unscoped);
    if (files.size() == 1) chosen = *files.begin();
    else if (named != bin->end() && named->is_string()) chosen = relative_path(named->get<std::string>());
  }
  if (!chosen) return std::unexpected(no_program("its bin names no single program"));
  // npm links a bin only inside its package; so does the launcher.
  const fs::path& relative = *chosen;
  if (relative.has_root_path() || relative.empty() || *relative.begin() == "..")
    return std::unexpected(no_program("its bin lies outside the package"));
  return (package_dir / relative).make_preferred();
}

Result<fs::path> installed_service_program(const fs::path& project) {
  const auto package_dir = service_package_dir(project);
  auto manifest = os::read_regular_file(package_dir / "package.json", kManifestLimit);
  if (!manifest) return std::unexpected(manifest.error());
  auto program = service_program(*manifest, package_dir);
  if (!program) return program;
  std::error_code ec;
  if (!fs::is_regular_file(*program, ec)) return std::unexpected(no_program("its bin file is missing"));
  return program;
}

template std::vector<std::string> fetch_arguments(const std::string&, NpmNetwork);
template std::vector<std::wstring> fetch_arguments(const std::wstring&, NpmNetwork);

}  // namespace vyn
