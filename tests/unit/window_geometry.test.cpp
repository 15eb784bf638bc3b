#include "shell/window_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vyn::shell {
namespace {

// 100 %, 150 % and 200 % monitors. The frame insets are those of a resizable captioned
// window on Windows 10 at each scale (invisible resize borders included).
struct Scale {
  unsigned dpi;
  FrameInsets frame;
  Size client, min_client;
};
const Scale scales[] = {
    {96, {8, 31, 8, 8}, {1366, 850}, {980, 600}},
    {144, {11, 45, 11, 11}, {2049, 1275}, {1470, 900}},
    {192, {15, 59, 15, 15}, {2732, 1700}, {1960, 1200}},
};

TEST(WindowGeometry, LogicalSizesInPhysicalPixels) {
  for (const auto& s : scales) {
    SCOPED_TRACE(s.dpi);
    EXPECT_EQ(to_physical(Size{1366, 850}, s.dpi), s.client);
    EXPECT_EQ(to_physical(Size{980, 600}, s.dpi), s.min_client);
  }
  // 125 %: 1366 x 1.25 = 1707.5 rounds up, as MulDiv does.
  EXPECT_EQ(to_physical(1366, 120), 1708);
  EXPECT_EQ(to_physical(850, 120), 1063);  // 1062.5
  EXPECT_EQ(to_physical(-7, 144), -11);    // -10.5, halves away from zero
}

TEST(WindowGeometry, MinimumWindowSizeAddsTheFrame) {
  for (const auto& s : scales) {
    SCOPED_TRACE(s.dpi);
    const Size outer = outer_size(Size{980, 600}, s.dpi, s.frame);
    EXPECT_EQ(outer.width, s.min_client.width + s.frame.left + s.frame.right);
    EXPECT_EQ(outer.height, s.min_client.height + s.frame.top + s.frame.bottom);
  }
}

TEST(WindowGeometry, CentredOnTheWorkArea) {
  // A 4K monitor at each scale, with the taskbar taking 48 logical pixels at the bottom.
  for (const auto& s : scales) {
    SCOPED_TRACE(s.dpi);
    const Rect work{0, 0, 3840, 2160 - to_physical(48, s.dpi)};
    const Rect r = centred_window(Size{1366, 850}, Size{980, 600}, s.dpi, s.frame, work);
    EXPECT_EQ(r.width(), s.client.width + s.frame.left + s.frame.right);
    EXPECT_EQ(r.height(), s.client.height + s.frame.top + s.frame.bottom);
    EXPECT_LE(std::abs((r.left - work.left) - (work.right - r.right)), 1);
    EXPECT_LE(std::abs((r.top - work.top) - (work.bottom - r.bottom)), 1);
  }
  // A secondary monitor left of and above the primary one: negative coordinates.
  const Rect work{-1920, -200, 0, 840};
  EXPECT_EQ(centred_window(Size{1366, 850}, Size{980, 600}, 96, scales[0].frame, work), (Rect{-1651, -125, -269, 764}));
}

// Screens the window does not fit at its size: it is cut down to the work area in the
// direction it does not fit, keeps its size in the other, and is centred; never below its
// minimum, where it starts at the work area's corner so that its title bar stays reachable.
TEST(WindowGeometry, FitsTheWorkAreaWhereItIsTooLarge) {
  const FrameInsets at120{10, 38, 10, 10};
  struct Case {
    const char* screen;
    unsigned dpi;
    FrameInsets frame;
    Rect work;
    Rect expected;
  };
  const Case cases[] = {
      // 1366 x 768 at 100 %, taskbar 40: 1382 x 889 would be too wide and too high.
      {"1366x768 @ 96", 96, scales[0].frame, {0, 0, 1366, 728}, {0, 0, 1366, 728}},
      // 1920 x 1080 at 125 %: 1728 x 1111 fits across, not down.
      {"1920x1080 @ 120", 120, at120, {0, 0, 1920, 1030}, {96, 0, 1824, 1030}},
      // 1920 x 1080 at 150 %: 2071 x 1331, too large both ways.
      {"1920x1080 @ 144", 144, scales[1].frame, {0, 0, 1920, 1008}, {0, 0, 1920, 1008}},
      // A secondary monitor at negative coordinates, too low for the window.
      {"1920x700 left of the primary", 96, scales[0].frame, {-1920, 0, 0, 700}, {-1651, 0, -269, 700}},
      // 1366 x 768 at 150 %: even the minimum (1492 x 956) is larger; it keeps that.
      {"1366x768 @ 144", 144, scales[1].frame, {0, 0, 1366, 728}, {0, 0, 1492, 956}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    const Rect r = centred_window(Size{1366, 850}, Size{980, 600}, c.dpi, c.frame, c.work);
    EXPECT_EQ(r, c.expected) << r.left << "," << r.top << " " << r.width() << "x" << r.height();
  }
}

}  // namespace
}  // namespace vyn::shell
