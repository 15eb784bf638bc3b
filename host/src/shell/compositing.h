#pragma once
// Whether the web engine may composite pages with GL, decided once before the first web
// view exists.
//
// The rule:
// 1. A setting of the user's own for the engine's renderer (WEBKIT_DISABLE_COMPOSITING_MODE,
//    WEBKIT_FORCE_COMPOSITING_MODE and their kin, with any value) wins: the engine's
//    defaults apply and it reads that setting itself.
// 2. GL forced into software (LIBGL_ALWAYS_SOFTWARE true, or GALLIUM_DRIVER naming
//    llvmpipe, softpipe or swr): compositing off.
// 3. No GPU to render on: no DRM render node this user may open, or only render nodes of
//    drivers that have no GPU behind them (vgem, vkms). Compositing off.
// 4. Otherwise the engine's defaults: with a GPU it composites with GL.
//
// Why: without a GPU the engine still composites, with GL drawn by the CPU (llvmpipe), and
// the loading page's turning ring then costs most of a core in the launcher's tree, several
// times what the same page costs in a browser. Drawing without compositing gives the same
// picture for a fraction of that and less memory.
#include <span>
#include <string>

#include "os/env_list.h"

namespace vyn::shell {

// One DRM render node (/dev/dri/renderD*), as the system describes it.
struct RenderNode {
  std::string name;     // "renderD128"
  std::string driver;   // the kernel driver behind it ("i915", "amdgpu", "vgem"); may be empty
  bool usable = false;  // this user may open it for reading and writing
};

enum class Compositing { engine_default, off };

Compositing choose_compositing(const os::EnvList<char>& env, std::span<const RenderNode> nodes);

}  // namespace vyn::shell
