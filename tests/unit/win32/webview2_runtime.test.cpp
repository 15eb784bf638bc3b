// Finding a WebView2 runtime: the loader beside the executable, or an installed runtime as
// its installer records it in the registry. The registry hives are stand-ins under a key of
// the test's own, the runtime folders real folders with a file where the DLL would be.
#include "shell/webview2/runtime_locator.h"

#include <gtest/gtest.h>

#include <string>

#include "os/win32/handle.h"
#include "support/temp_dir.h"

namespace vyn::shell::webview2 {
namespace {

// Channel ids, used as the last part of the registry path under Clients and ClientState.
constexpr wchar_t stable[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t beta[] = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";

// Gives a test its own pair of empty registry roots and removes them afterwards. Both live under
// HKEY_CURRENT_USER, so even the "machine" root is written without elevation, and runtimes really
// installed on the computer cannot influence a result.
class FakeRegistry {
 public:
  FakeRegistry() {
    // The process id separates test runs going on at the same time, the counter separates
    // instances within one run: process 4321 gets names ending in 4321-0, then 4321-1.
    base_ = L"Software\\vyn-unit-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter_++);
    RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + L"\\machine").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &roots_.machine, nullptr);
    RegCreateKeyExW(HKEY_CURRENT_USER, (base_ + L"\\user").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &roots_.user, nullptr);
  }
  // The handles are closed before the tree is deleted, because a deleted key lingers until its
  // last open handle is closed. Deleting `base_` takes both roots and everything registered below
  // them.
  ~FakeRegistry() {
    RegCloseKey(roots_.machine);
    RegCloseKey(roots_.user);
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
  }
  const RegistryRoots& roots() const { return roots_; }

  // Registers a runtime the way the Clients key does: its version and install folder.
  void clients(HKEY root, const wchar_t* channel, const std::wstring& version, const std::filesystem::path& location) {
    const std::wstring key = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + channel;
    set(root, key, L"pv", version);
    set(root, key, L"location", location.wstring());
  }
  // ... and the way ClientState does: the whole version folder.
  void client_state(HKEY root, const wchar_t* channel, const std::filesystem::path& version_folder) {
    set(root, std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + channel, L"EBWebView",
        version_folder.wstring());
  }

 private:
  // Returns void because ASSERT_EQ needs that. A failed assertion leaves only this function; the
  // calling test carries on with the value unset.
  static void set(HKEY root, const std::wstring& subkey, const wchar_t* name, const std::wstring& value) {
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    const os::RegistryKey key(created);
    RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  // Shared by all instances and not synchronised, so registries are to be made on one thread.
  static inline int counter_ = 0;
  std::wstring base_;
  RegistryRoots roots_{};
};

// An install folder holding one version with its DLL.
std::filesystem::path install(const test::TempDir& dir, const std::string& name, const std::string& version) {
  // The returned folder is the one above the version folder. Callers append the version themselves
  // when they register it in ClientState.
  const auto location = dir.path() / name;
  // Two bytes are enough, since these tests only locate the file and never load it.
  dir.write(std::filesystem::path(name) / version / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll", "MZ");
  return location;
}

TEST(WebView2Runtime, VersionTexts) {
  EXPECT_EQ(parse_runtime_version(L"109.0.1518.140"), (RuntimeVersion{109, 0, 1518, 140}));
  EXPECT_EQ(parse_runtime_version(L"86.0.616.0"), kMinimumRuntimeVersion);
  // Zeros parse like any other version. Turning such an install away is the search's work, not the
  // parser's.
  EXPECT_EQ(parse_runtime_version(L"0.0.0.0"), (RuntimeVersion{0, 0, 0, 0}));
  // Exactly four numbers with nothing around them are accepted: too few or too many parts, empty
  // parts, letters, a sign and a trailing space all give nullopt.
  for (const wchar_t* bad : {L"", L"1.2.3", L"1.2.3.4.5", L"1..3.4", L"a.b.c.d", L"120.0.2210.91 ", L"-1.0.0.0",
                             L"1.2.3.", L".1.2.3"})
    EXPECT_EQ(parse_runtime_version(bad), std::nullopt) << testing::PrintToString(std::wstring(bad));
}

TEST(WebView2Runtime, DllInsideAVersionFolder) {
  // The folder need not exist, as the path is only put together here.
  EXPECT_EQ(runtime_dll_in("C:\\rt\\120.0.2210.91"),
            std::filesystem::path("C:\\rt\\120.0.2210.91\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"));
}

TEST(WebView2Runtime, NothingRegisteredFindsNothing) {
  FakeRegistry registry;
  EXPECT_EQ(find_installed_runtime(registry.roots()), std::nullopt);
}

TEST(WebView2Runtime, PerUserInstallThroughClientState) {
  test::TempDir dir;
  FakeRegistry registry;
  const auto location = install(dir, "user", "120.0.2210.91");
  // Only the user root is filled, so the search has to go on past an empty machine root.
  registry.client_state(registry.roots().user, stable, location / "120.0.2210.91");
  EXPECT_EQ(find_installed_runtime(registry.roots()), runtime_dll_in(location / "120.0.2210.91"));
}

TEST(WebView2Runtime, StableBeforeBetaAndMachineBeforeUser) {
  test::TempDir dir;
  FakeRegistry registry;
  const auto machine_beta = install(dir, "machine-beta", "121.0.1.0");
  const auto user_stable = install(dir, "user-stable", "120.0.1.0");
  const auto machine_stable = install(dir, "machine-stable", "119.0.1.0");
  // The versions run against the expected order: beta has 121, the user's stable 120, the
  // machine's stable 119. Picking the highest version would therefore fail, and so would searching
  // all of the machine root before the user's, which would find the beta first.
  registry.client_state(registry.roots().machine, beta, machine_beta / "121.0.1.0");
  registry.client_state(registry.roots().user, stable, user_stable / "120.0.1.0");
  EXPECT_EQ(find_installed_runtime(registry.roots()), runtime_dll_in(user_stable / "120.0.1.0"));
  // Now stable is in both roots, and the machine's 119 wins over the user's 120.
  registry.client_state(registry.roots().machine, stable, machine_stable / "119.0.1.0");
  EXPECT_EQ(find_installed_runtime(registry.roots()), runtime_dll_in(machine_stable / "119.0.1.0"));
}

// Microsoft's loader reads ClientState only: a runtime listed in Clients alone is none.
TEST(WebView2Runtime, ClientsKeyAloneIsNoInstall) {
  test::TempDir dir;
  FakeRegistry registry;
  const auto listed = install(dir, "listed", "122.0.5.6");
  // The files do exist in this install, so the empty result below comes from the key it is listed
  // under and not from a missing DLL.
  registry.clients(registry.roots().user, stable, L"122.0.5.6", listed);
  EXPECT_EQ(find_installed_runtime(registry.roots()), std::nullopt);
  // Same version in a different folder, so the path found tells which of the two registrations was
  // read.
  const auto recorded = install(dir, "recorded", "122.0.5.6");
  registry.client_state(registry.roots().user, stable, recorded / "122.0.5.6");
  EXPECT_EQ(find_installed_runtime(registry.roots()), runtime_dll_in(recorded / "122.0.5.6"));
}

TEST(WebView2Runtime, SkipsOldVersionsAndMissingFiles) {
  test::TempDir dir;
  FakeRegistry registry;
  // Too old, "uninstalled" (0.0.0.0) and a version whose files are gone: none counts.
  registry.client_state(registry.roots().machine, stable, install(dir, "old", "85.0.564.70") / "85.0.564.70");
  registry.client_state(registry.roots().user, stable, install(dir, "zero", "0.0.0.0") / "0.0.0.0");
  registry.client_state(registry.roots().machine, stable, dir.path() / "gone" / "120.0.1.0");
  EXPECT_EQ(find_installed_runtime(registry.roots()), std::nullopt);
  // A usable one further down the list is still found.
  const auto beta_location = install(dir, "beta", "123.0.0.1");
  // Beta in the user root comes after stable in both roots, so the search reaches it only by going
  // on after unusable entries.
  registry.client_state(registry.roots().user, beta, beta_location / "123.0.0.1");
  EXPECT_EQ(find_installed_runtime(registry.roots()), runtime_dll_in(beta_location / "123.0.0.1"));
}

TEST(WebView2Runtime, LoaderBesideTheExecutableFirstThenTheInstalledRuntime) {
  test::TempDir dir;
  FakeRegistry registry;
  const auto location = install(dir, "installed", "120.0.1.0");
  registry.client_state(registry.roots().user, stable, location / "120.0.1.0");
  const auto exe_folder = dir.path() / "app";
  const auto loader = dir.write("app/WebView2Loader.dll", "MZ");
  const auto installed = runtime_dll_in(location / "120.0.1.0");

  // The installed runtime stays behind the loader, for a loader that turns out to be none.
  auto entries = locate_runtime(exe_folder, registry.roots());
  ASSERT_TRUE(entries.has_value());
  // Stops the test on a wrong size, since indexing past the end below would be undefined.
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].kind, RuntimeEntry::Kind::loader_dll);
  EXPECT_EQ((*entries)[0].dll, loader);
  EXPECT_EQ((*entries)[1].kind, RuntimeEntry::Kind::installed_runtime);
  EXPECT_EQ((*entries)[1].dll, installed);

  // With the loader gone, the same call moves the installed runtime from index 1 to index 0, so
  // the result follows what is on disk at the time of the call.
  std::filesystem::remove(loader);
  entries = locate_runtime(exe_folder, registry.roots());
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].kind, RuntimeEntry::Kind::installed_runtime);
  EXPECT_EQ((*entries)[0].dll, installed);
}

TEST(WebView2Runtime, LoaderAloneWithoutAnInstalledRuntime) {
  test::TempDir dir;
  FakeRegistry registry;
  const auto loader = dir.write("app/WebView2Loader.dll", "MZ");
  // The roots are empty, yet this is a success: one entry of either kind is enough, and the error
  // is kept for when there is neither.
  auto entries = locate_runtime(dir.path() / "app", registry.roots());
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].kind, RuntimeEntry::Kind::loader_dll);
  EXPECT_EQ((*entries)[0].dll, loader);
}

TEST(WebView2Runtime, NoRuntimeSaysWhatToInstall) {
  test::TempDir dir;
  FakeRegistry registry;
  auto entry = locate_runtime(dir.path(), registry.roots());
  // Reading error() is only valid when no value is held, so the test must stop here otherwise.
  ASSERT_FALSE(entry.has_value());
  EXPECT_NE(entry.error().message.find("Microsoft Edge WebView2 Runtime"), std::string::npos);
  EXPECT_NE(entry.error().message.find("https://developer.microsoft.com/microsoft-edge/webview2/"), std::string::npos);
  // The same text is expected from start_environment when the only entry is a loader that is no
  // DLL, so both ways of having no runtime read alike to the user.
  EXPECT_EQ(entry.error().message, missing_runtime_message());
}

}  // namespace
}  // namespace vyn::shell::webview2
