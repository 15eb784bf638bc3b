#pragma once
// The launcher's fixed description of itself. The window shell takes from it everything
// the program does not do in code: identity, the one window, the embedded assets, the icon
// and what pages may ask of the shell (nothing).
//
// Some fields are declared here and acted on by no code: a window's `transparent`,
// `content_protected`, `incognito` and `browser_extensions`, the whole `security` block,
// and the package's `authors` and `package_name` and `bundle_icon`. They describe the
// application as it is meant to be, and each holds because that is what the shells do
// unasked: windows are opaque and may be captured; the web view keeps its data in the
// persistent profile folder named by `identifier`; no browser extension is loaded; no
// content security policy is added, no capability granted, no script interface injected
// and no prototype frozen, so a page can ask nothing of the shell. The authors and the
// package name are description only, and the Windows resources name the bundle icon
// themselves. Changing one of these values changes nothing until code acts on it.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vyn {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct WindowDefinition {
  std::string_view label{};
  bool create_at_start = true;
  std::string_view start_page{};  // a key of the asset table, without its leading '/'
  std::string_view title{};
  Size inner_size{};                 // logical pixels
  Size min_inner_size{};             // logical pixels
  std::optional<Size> max_inner_size{};
  bool centered = true;
  bool resizable = true;
  bool maximizable = true, minimizable = true, closable = true;
  bool decorations = true;
  bool shadow = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool maximized = false;
  bool fullscreen = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool drag_drop = true;
  bool javascript = true;
  bool devtools = false;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool general_autofill = true;
  bool incognito = false;
};

// One embedded file, stored brotli-compressed.
struct Asset {
  std::string_view key{};  // "/index.html"
  std::string_view mime_type{};
  std::span<const unsigned char> brotli{};
};

struct PackageRecord {
  std::string_view name{};
  SemVer version{};
  std::vector<std::string_view> authors{};
  std::string_view description{};
  std::string_view package_name{};
};

struct SecuritySettings {
  std::optional<std::string_view> content_security_policy{};  // none
  std::vector<std::string_view> capabilities{};                // none granted
  bool inject_shell_script_interface = false;
  bool freeze_prototype = false;
};

struct AppManifest {
  std::string_view product_name{};
  std::string_view version{};
  std::string_view identifier{};  // also names the web view's profile folder
  std::vector<WindowDefinition> windows{};
  std::vector<Asset> assets{};
  std::span<const unsigned char> icon_png{};  // 256 x 256 RGBA; the default window icon
  PackageRecord package{};
  SecuritySettings security{};
  std::string_view bundle_icon{};  // packaging only: icons/icon.ico

  const Asset* find_asset(std::string_view key) const;
  const WindowDefinition* find_window(std::string_view label) const;
};

// The manifest, materialised fresh for each call (the shell takes ownership of it).
AppManifest app_manifest();

}  // namespace vyn
