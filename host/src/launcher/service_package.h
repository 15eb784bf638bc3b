#pragma once
// The service's package where a private Node.js is bundled. npm only fetches it, into a
// project folder of the launcher's own under npm's cache; the launcher then starts the
// package's program itself, on the bundled node, by full path. So npm's script runner,
// which puts the node_modules/.bin of every folder above the one it runs in first on PATH,
// never chooses what runs, and neither does a project or .npmrc in the workspace.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace vyn {

inline constexpr std::string_view kServicePackage = "@talvane-ai/vyn";

// Whether npm may ask the registry (the service is then the registry's latest), or must
// take the package from its cache alone.
enum class NpmNetwork { online, offline };

// npm's project for the service: a folder of its own under npm's cache, where nothing but
// npm writes. Its node_modules holds the installed package.
std::filesystem::path service_project(const std::filesystem::path& npm_cache);
std::filesystem::path service_package_dir(const std::filesystem::path& project);

// The project's package.json: it depends on the package's `latest` tag, so that npm's
// update moves to whatever version the registry names latest (up or down) with one
// request for the package document, where an install of <name>@latest asks for it twice
// (the short form, then the whole).
inline constexpr std::string_view kServiceProjectManifest =
    R"({"private": true, "dependencies": {"@talvane-ai/vyn": "latest"}})"
    "\n";

// Makes `project` (which must exist) hold kServiceProjectManifest as its package.json;
// a file that already does is left as it is.
Result<void> write_service_project(const std::filesystem::path& project);

// What npm is told after its own program file: update `project` to the registry's latest
// version, and nothing else. Install scripts do not run: npm's script runner would look
// their programs up on a PATH that starts with every ancestor's node_modules/.bin. No
// audit, funding or update notice: each would be a request of its own. Online, npm asks
// the registry at every start (a package document it holds is revalidated, so the latest
// version is seen); offline it does not ask at all.
template <class Char>
std::vector<std::basic_string<Char>> fetch_arguments(const std::basic_string<Char>& project, NpmNetwork network);

// The program file the package runs, from its package.json text, as npm would choose it:
// the one bin, or the one named as the package without its scope. It must lie inside
// `package_dir`.
Result<std::filesystem::path> service_program(std::string_view manifest, const std::filesystem::path& package_dir);

// The same, read from the installed package's package.json; the file must be there.
Result<std::filesystem::path> installed_service_program(const std::filesystem::path& project);

}  // namespace vyn
