#include "shell/webview2/runtime_locator.h"

#include <string>
#include <system_error>

#include "os/win32/handle.h"

namespace vyn::shell::webview2 {
namespace {

// The runtime's release channels, most stable first.
constexpr std::wstring_view kChannels[] = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // Stable
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // Beta
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // Dev
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // Canary
};

#if defined(__aarch64__)
constexpr wchar_t kRuntimeArch[] = L"arm64";
#elif defined(__x86_64__)
constexpr wchar_t kRuntimeArch[] = L"x64";
#else
constexpr wchar_t kRuntimeArch[] = L"x86";
#endif

// A string value, or none when the key or value is missing, empty or not a string.
std::optional<std::wstring> read_string(HKEY root, const std::wstring& subkey, const wchar_t* name, REGSAM view) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return std::nullopt;
  const os::RegistryKey key(opened);
  std::wstring value(512, L'\0');
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  const LSTATUS status =
      RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  if (value.empty()) return std::nullopt;
  return value;
}

// A version folder holds a usable runtime when its name is a recent enough version and the
// DLL is really there (an uninstall can leave registry values behind).
std::optional<std::filesystem::path> usable_runtime(const std::filesystem::path& version_folder) {
  const auto version = parse_runtime_version(version_folder.filename().wstring());
  if (!version || *version < kMinimumRuntimeVersion) return std::nullopt;
  auto dll = runtime_dll_in(version_folder);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dll, ec)) return std::nullopt;
  return dll;
}

// One channel in one hive: the full version folder that the installer records as EBWebView
// in ClientState. The Clients key (pv, location) is not read: Microsoft's loader does not
// read it either, and a runtime listed there alone is not found by it.
std::optional<std::filesystem::path> runtime_of_channel(HKEY root, REGSAM view, std::wstring_view channel) {
  const std::wstring key = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\" + std::wstring(channel);
  if (auto folder = read_string(root, key, L"EBWebView", view)) return usable_runtime(*folder);
  return std::nullopt;
}

}  // namespace

std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text) {
  RuntimeVersion version{};
  for (std::size_t part = 0; part < version.size(); ++part) {
    const std::size_t dot = text.find(L'.');
    const bool last = part + 1 == version.size();
    if (last != (dot == std::wstring_view::npos)) return std::nullopt;  // exactly four parts
    const auto digits = text.substr(0, dot);
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    unsigned value = 0;
    for (wchar_t c : digits) {
      if (c < L'0' || c > L'9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    version[part] = value;
    if (!last) text.remove_prefix(dot + 1);
  }
  return version;
}

std::filesystem::path runtime_dll_in(const std::filesystem::path& version_folder) {
  return version_folder / L"EBWebView" / kRuntimeArch / L"EmbeddedBrowserWebView.dll";
}

RegistryRoots system_registry() { return {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}; }

std::optional<std::filesystem::path> find_installed_runtime(const RegistryRoots& roots) {
  for (auto channel : kChannels) {
    // A machine-wide install is registered in the 32-bit view of the registry.
    if (auto dll = runtime_of_channel(roots.machine, KEY_WOW64_32KEY, channel)) return dll;
    if (auto dll = runtime_of_channel(roots.user, 0, channel)) return dll;
  }
  return std::nullopt;
}

Result<std::vector<RuntimeEntry>> locate_runtime(const std::filesystem::path& exe_folder, const RegistryRoots& roots) {
  std::vector<RuntimeEntry> entries;
  std::error_code ec;
  const auto loader = exe_folder / L"WebView2Loader.dll";
  if (std::filesystem::is_regular_file(loader, ec)) entries.push_back({RuntimeEntry::Kind::loader_dll, loader});
  if (auto dll = find_installed_runtime(roots)) entries.push_back({RuntimeEntry::Kind::installed_runtime, *dll});
  if (entries.empty()) return std::unexpected(Error{missing_runtime_message()});
  return entries;
}

std::string missing_runtime_message() {
  return "VYN Web needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n\n"
         "Install the Evergreen WebView2 Runtime from "
         "https://developer.microsoft.com/microsoft-edge/webview2/ and then start vyn-web.exe again.";
}

}  // namespace vyn::shell::webview2
