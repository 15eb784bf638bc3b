#include "shell/window_geometry.h"

#include <algorithm>
#include <cstdint>

namespace vyn::shell {

int to_physical(int logical, unsigned dpi) {
  const std::int64_t scaled = std::int64_t{logical} * dpi;
  const std::int64_t half = kLogicalDpi / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kLogicalDpi : (scaled - half) / kLogicalDpi);
}

Size to_physical(Size logical, unsigned dpi) {
  return {to_physical(logical.width, dpi), to_physical(logical.height, dpi)};
}

Size outer_size(Size client_logical, unsigned dpi, FrameInsets frame) {
  const Size client = to_physical(client_logical, dpi);
  return {client.width + frame.left + frame.right, client.height + frame.top + frame.bottom};
}

Rect centred_window(Size client_logical, Size min_client_logical, unsigned dpi, FrameInsets frame, Rect work_area) {
  const Size full = outer_size(client_logical, dpi, frame);
  const Size least = outer_size(min_client_logical, dpi, frame);
  const Size outer{std::max(least.width, std::min(full.width, work_area.width())),
                   std::max(least.height, std::min(full.height, work_area.height()))};
  const int left = std::max(work_area.left, work_area.left + (work_area.width() - outer.width) / 2);
  const int top = std::max(work_area.top, work_area.top + (work_area.height() - outer.height) / 2);
  return {left, top, left + outer.width, top + outer.height};
}

}  // namespace vyn::shell
