// The Win32 window part of the WebView2 shell, without a web view, in a real window under
// Wine and Xvfb. The stage runs it at 96, 144 and 192 DPI (Wine's display scale) and says
// which through VYN_EXPECT_DPI; the sizes below are written out for each, not computed.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app_manifest.h"
#include "shell/task_queue.h"
#include "shell/webview2/dpi_awareness.h"
#include "shell/webview2/icon.h"
#include "shell/webview2/window.h"
#include "shell/webview2/task_pump.h"

namespace vyn::shell::webview2 {
namespace {

unsigned expected_dpi() {
  const char* text = std::getenv("VYN_EXPECT_DPI");
  return text ? static_cast<unsigned>(std::atoi(text)) : 96;
}

struct Sizes {
  SIZE client, min_client;
};
// 1366 x 850 and 980 x 600 logical pixels at 100 %, 150 % and 200 %.
const std::map<unsigned, Sizes> sizes = {
    {96, {{1366, 850}, {980, 600}}},
    {144, {{2049, 1275}, {1470, 900}}},
    {192, {{2732, 1700}, {1960, 1200}}},
};

// Lets the window system deliver what it has queued until `done` holds, or a limit that
// only a window system which never gets there reaches. Returns whether it got there.
template <class Done>
bool pump_until(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  MSG msg;
  for (;;) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(5);
  }
}

SIZE client_size(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return {r.right, r.bottom};
}

RECT work_area_of(HWND hwnd) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcWork;
}

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sizes.contains(expected_dpi()));
    expect_ = sizes.at(expected_dpi());
    events_.resized = [this](RECT client, bool) { resized_.push_back(client); };
    events_.destroyed = [this] { ++destroyed_; };
    auto window = MainWindow::create(manifest_.windows.at(0), events_);
    ASSERT_TRUE(window.has_value()) << window.error().message;
    window_ = std::move(*window);
    hwnd_ = window_->hwnd();
    // Settled: shown, at its size, and the last resize reported is that size. A window that
    // never gets there is the tests' to report, each for its own part.
    pump_until([this] {
      const SIZE client = client_size(hwnd_);
      return IsWindowVisible(hwnd_) && client.cx == expect_.client.cx && client.cy == expect_.client.cy &&
             !resized_.empty() && resized_.back().right == client.cx && resized_.back().bottom == client.cy;
    });
  }

  AppManifest manifest_ = app_manifest();
  Sizes expect_{};
  WindowEvents events_;
  std::vector<RECT> resized_;
  int destroyed_ = 0;
  std::unique_ptr<MainWindow> window_;
  HWND hwnd_ = nullptr;
};

TEST_F(MainWindowTest, OpensVisibleWithTitleAndClientSizeAtTheMonitorsScale) {
  EXPECT_EQ(GetDpiForWindow(hwnd_), expected_dpi());
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  wchar_t title[128] = L"";
  GetWindowTextW(hwnd_, title, 128);
  EXPECT_STREQ(title, L"Talvane Harness \u2014 vyn web");
  const SIZE client = client_size(hwnd_);
  EXPECT_EQ(client.cx, expect_.client.cx);
  EXPECT_EQ(client.cy, expect_.client.cy);
  ASSERT_FALSE(resized_.empty());
  EXPECT_EQ(resized_.back().right, expect_.client.cx);
  EXPECT_EQ(resized_.back().bottom, expect_.client.cy);
}

TEST_F(MainWindowTest, IsPerMonitorDpiAware) {
  // Without it Windows would draw the window at 96 DPI and stretch the result. Version 2
  // wherever the system offers it (Wine 8 does not; Windows 10 does since 1703).
  const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(hwnd_);
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(context), DPI_AWARENESS_PER_MONITOR_AWARE);
  if (IsValidDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
    EXPECT_TRUE(AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
  }
}

TEST_F(MainWindowTest, CentredOnTheWorkArea) {
  RECT window{};
  GetWindowRect(hwnd_, &window);
  const RECT work = work_area_of(hwnd_);
  EXPECT_LE(std::abs((window.left - work.left) - (work.right - window.right)), 1);
  EXPECT_LE(std::abs((window.top - work.top) - (work.bottom - window.bottom)), 1);
  EXPECT_GT(window.left, work.left);
  EXPECT_GT(window.top, work.top);
}

TEST_F(MainWindowTest, ResizeStopsAtTheMinimumAndMaximizeHasNoLimit) {
  SetWindowPos(hwnd_, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Any size below the minimum is wrong, so wait only until the window took the request.
  pump_until([this] { return client_size(hwnd_).cx < expect_.client.cx; });
  SIZE client = client_size(hwnd_);
  EXPECT_EQ(client.cx, expect_.min_client.cx);
  EXPECT_EQ(client.cy, expect_.min_client.cy);

  // What the minimum-size query answers, as a drag on the frame would ask it.
  MINMAXINFO info{};
  SendMessageW(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  RECT frame{0, 0, expect_.min_client.cx, expect_.min_client.cy};
  AdjustWindowRectExForDpi(&frame, GetWindowLongW(hwnd_, GWL_STYLE), FALSE, GetWindowLongW(hwnd_, GWL_EXSTYLE),
                           expected_dpi());
  EXPECT_EQ(info.ptMinTrackSize.x, frame.right - frame.left);
  EXPECT_EQ(info.ptMinTrackSize.y, frame.bottom - frame.top);

  ShowWindow(hwnd_, SW_MAXIMIZE);
  pump_until([this] { return IsZoomed(hwnd_) && client_size(hwnd_).cx > expect_.client.cx; });
  EXPECT_TRUE(IsZoomed(hwnd_));
  const RECT work = work_area_of(hwnd_);
  client = client_size(hwnd_);
  EXPECT_GT(client.cx, expect_.client.cx);
  EXPECT_GE(client.cx, (work.right - work.left) * 9 / 10);
}

TEST_F(MainWindowTest, TakesTheRectangleWindowsSuggestsWhenTheScaleChanges) {
  RECT suggested{100, 80, 100 + 1700, 80 + 1100};
  SendMessageW(hwnd_, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
  pump_until([&] {
    RECT now{};
    GetWindowRect(hwnd_, &now);
    return EqualRect(&now, &suggested);
  });
  RECT window{};
  GetWindowRect(hwnd_, &window);
  EXPECT_EQ(window.left, suggested.left);
  EXPECT_EQ(window.top, suggested.top);
  EXPECT_EQ(window.right, suggested.right);
  EXPECT_EQ(window.bottom, suggested.bottom);
}

// Pixels of an icon as 0xAARRGGBB, top row first.
std::vector<unsigned> icon_pixels(HICON icon, int size) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = size;
  format.bmiHeader.biHeight = -size;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  std::vector<unsigned> pixels(static_cast<std::size_t>(size) * size);
  HDC dc = CreateCompatibleDC(nullptr);
  const int rows = GetDIBits(dc, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS);
  DeleteDC(dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (rows != size) pixels.clear();
  return pixels;
}

TEST_F(MainWindowTest, ShowsTheApplicationIcon) {
  auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd_, GCLP_HICON));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon_pixels(icon, GetSystemMetrics(SM_CXICON)).size(),
            static_cast<std::size_t>(GetSystemMetrics(SM_CXICON) * GetSystemMetrics(SM_CXICON)));
  // At its own size the picture is unscaled: the loading page's colours where they belong.
  auto full = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResource), IMAGE_ICON,
                                            256, 256, 0));
  ASSERT_NE(full, nullptr);
  const auto pixels = icon_pixels(full, 256);
  DestroyIcon(full);
  ASSERT_EQ(pixels.size(), 256u * 256u);
  EXPECT_EQ(pixels[128 * 256 + 128], 0xFF0B0E14u);  // background, inside the ring
  EXPECT_EQ(pixels[52 * 256 + 128], 0xFF4D6BFEu);   // the blue arc over the top
  EXPECT_EQ(pixels[2 * 256 + 2] >> 24, 0u);         // transparent beyond the rounded corner
}

TEST_F(MainWindowTest, ClosingReportsTheEnd) {
  SendMessageW(hwnd_, WM_CLOSE, 0, 0);
  EXPECT_EQ(destroyed_, 1);
  EXPECT_FALSE(IsWindow(hwnd_));
  EXPECT_EQ(window_->hwnd(), nullptr);
}

TEST(TaskPump, RunsWorkFromOtherThreadsOnTheUiThreadInOrder) {
  shell::TaskQueue queue;
  queue.post([] {});  // queued before the pump exists: still runs
  auto pumped = TaskPump::create(queue);
  ASSERT_TRUE(pumped.has_value()) << pumped.error().message;
  const DWORD ui = GetCurrentThreadId();
  std::vector<int> order;
  std::atomic<int> off_thread{0};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      queue.post([&order, &off_thread, ui, i] {
        if (GetCurrentThreadId() != ui) ++off_thread;
        order.push_back(i);
      });
  });
  worker.join();
  pump_until([&] { return order.size() >= 100; });
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(off_thread.load(), 0);

  queue.close();
  EXPECT_FALSE(queue.post([&] { order.push_back(-1); }));
  // Nothing may arrive: a short look is all a check of absence can take, and a busy
  // machine only makes it look less, never fail wrongly.
  pump_until([&] { return order.size() > 100; }, std::chrono::milliseconds(200));
  EXPECT_EQ(order.size(), 100u);
}

}  // namespace
}  // namespace vyn::shell::webview2

int main(int argc, char** argv) {
  // As the shell does before it opens a window.
  vyn::shell::webview2::enable_per_monitor_dpi_awareness();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
