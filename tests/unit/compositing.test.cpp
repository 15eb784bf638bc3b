#include "shell/compositing.h"

#include <gtest/gtest.h>

#include <vector>

namespace vyn::shell {
namespace {

const RenderNode intel{"renderD128", "i915", true};
const RenderNode amd{"renderD129", "amdgpu", true};
const RenderNode locked_amd{"renderD128", "amdgpu", false};
const RenderNode vgem{"renderD128", "vgem", true};
const RenderNode vkms{"renderD129", "vkms", true};
const RenderNode unknown_driver{"renderD128", "", true};

struct Case {
  const char* what;
  os::EnvList<char> env;
  std::vector<RenderNode> nodes;
  Compositing expected;
};

const Case cases[] = {
    {"a GPU the user may render on", {}, {intel}, Compositing::engine_default},
    {"two GPUs", {}, {intel, amd}, Compositing::engine_default},
    {"a node whose driver is not known", {}, {unknown_driver}, Compositing::engine_default},
    {"no render node at all (virtual machine, Xvfb)", {}, {}, Compositing::off},
    {"a GPU the user may not open", {}, {locked_amd}, Compositing::off},
    {"virtual GEM only", {}, {vgem}, Compositing::off},
    {"virtual KMS and virtual GEM", {}, {vgem, vkms}, Compositing::off},
    {"a GPU beside a virtual node", {}, {vgem, amd}, Compositing::engine_default},
    {"GL forced into software", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, {intel}, Compositing::off},
    {"GL forced into software, word", {{"LIBGL_ALWAYS_SOFTWARE", "True"}}, {intel}, Compositing::off},
    {"software GL switched off again", {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, {intel}, Compositing::engine_default},
    {"llvmpipe chosen", {{"GALLIUM_DRIVER", "llvmpipe"}}, {amd}, Compositing::off},
    {"softpipe chosen", {{"GALLIUM_DRIVER", "softpipe"}}, {amd}, Compositing::off},
    {"a hardware Gallium driver chosen", {{"GALLIUM_DRIVER", "radeonsi"}}, {amd}, Compositing::engine_default},
    // The user's own engine settings win, whatever they say and whatever the machine has.
    {"user turned compositing off", {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, {intel}, Compositing::engine_default},
    {"user turned compositing off, no GPU", {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, {}, Compositing::engine_default},
    {"user asked for compositing without a GPU", {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}}, {}, Compositing::engine_default},
    {"user set the variable to 0 on purpose", {{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}}, {}, Compositing::engine_default},
    {"user chose CPU rendering in the engine", {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}, {}, Compositing::engine_default},
    {"user turned the DMA-BUF renderer off", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}, {}, Compositing::engine_default},
    {"user named a render device", {{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD129"}}, {}, Compositing::engine_default},
    {"user setting beats forced software GL", {{"LIBGL_ALWAYS_SOFTWARE", "1"}, {"WEBKIT_FORCE_COMPOSITING_MODE", "1"}},
     {intel}, Compositing::engine_default},
    // The engine and Mesa read these names exactly as written.
    {"a name in another letter case is not the setting", {{"webkit_disable_compositing_mode", "1"}}, {},
     Compositing::off},
    {"unrelated variables", {{"PATH", "/usr/bin"}, {"DISPLAY", ":0"}}, {intel}, Compositing::engine_default},
};

TEST(Compositing, DecisionTable) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(choose_compositing(c.env, c.nodes), c.expected);
  }
}

}  // namespace
}  // namespace vyn::shell
