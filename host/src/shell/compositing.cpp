#include "shell/compositing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace vyn::shell {
namespace {

// The engine's own switches for how it draws; a user who set one has already decided.
constexpr std::array<std::string_view, 7> kUserRendererSettings{
    "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE",  "WEBKIT_DISABLE_DMABUF_RENDERER",
    "WEBKIT_FORCE_DMABUF_RENDERER",    "WEBKIT_DMABUF_RENDERER_FORCE_SHM", "WEBKIT_SKIA_ENABLE_CPU_RENDERING",
    "WEBKIT_WEB_RENDER_DEVICE_FILE"};

// Mesa's software rasterisers.
constexpr std::array<std::string_view, 3> kSoftwareGallium{"llvmpipe", "softpipe", "swr"};

// Kernel drivers that offer render nodes with no GPU behind them.
constexpr std::array<std::string_view, 2> kNoGpuDrivers{"vgem", "vkms"};

// Variables are read with their exact names here, as the engine and Mesa read them.
const std::string* find(const os::EnvList<char>& env, std::string_view name) {
  for (const auto& var : env)
    if (var.name == name) return &var.value;
  return nullptr;
}

template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& list) {
  return std::ranges::find(list, value) != list.end();
}

// Mesa takes "1", "true", "yes" and "y" as true, in any letter case.
bool mesa_true(std::string_view value) {
  std::string lower(value);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "1" || lower == "true" || lower == "yes" || lower == "y";
}

}  // namespace

Compositing choose_compositing(const os::EnvList<char>& env, std::span<const RenderNode> nodes) {
  for (const auto name : kUserRendererSettings)
    if (find(env, name)) return Compositing::engine_default;

  if (const auto* software = find(env, "LIBGL_ALWAYS_SOFTWARE"); software && mesa_true(*software))
    return Compositing::off;
  if (const auto* gallium = find(env, "GALLIUM_DRIVER"); gallium && one_of(*gallium, kSoftwareGallium))
    return Compositing::off;

  const bool gpu = std::ranges::any_of(nodes, [](const RenderNode& node) {
    return node.usable && !one_of(std::string_view(node.driver), kNoGpuDrivers);
  });
  return gpu ? Compositing::engine_default : Compositing::off;
}

}  // namespace vyn::shell
