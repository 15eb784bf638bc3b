#pragma once
// Where this process finds a WebView2 runtime: a WebView2Loader.dll beside the executable,
// or else an installed Evergreen runtime, found the way the runtime's own installer records
// it in the registry.
#include <windows.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vyn::shell::webview2 {

using RuntimeVersion = std::array<unsigned, 4>;

// The first Evergreen runtime, released with 86.0.616.0; older ones lack interfaces we use.
inline constexpr RuntimeVersion kMinimumRuntimeVersion{86, 0, 616, 0};

// "109.0.1518.140" -> {109, 0, 1518, 140}; anything else (fewer parts, letters) -> none.
std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text);

// The runtime's DLL inside one version folder, for this process's architecture.
std::filesystem::path runtime_dll_in(const std::filesystem::path& version_folder);

// The two registry hives to look in; tests point them at keys of their own.
struct RegistryRoots {
  HKEY machine;
  HKEY user;
};
RegistryRoots system_registry();

// The DLL of the first usable installed runtime: channels Stable, Beta, Dev, Canary; in each,
// the machine-wide install before the per-user one. Usable means a version of at least
// the minimum whose DLL is present.
std::optional<std::filesystem::path> find_installed_runtime(const RegistryRoots& roots);

struct RuntimeEntry {
  enum class Kind { loader_dll, installed_runtime };
  Kind kind;
  std::filesystem::path dll;
};

// WebView2Loader.dll in `exe_folder` wins; otherwise the installed runtime. The error is
// the message that tells the user what to install.
Result<RuntimeEntry> locate_runtime(const std::filesystem::path& exe_folder, const RegistryRoots& roots);

}  // namespace vyn::shell::webview2

namespace vyn::shell::webview2 {

// What the user reads when no runtime can be found: what is missing and where to get it.
std::string missing_runtime_message();

}  // namespace vyn::shell::webview2
