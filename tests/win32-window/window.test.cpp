// The Win32 window part of the WebView2 shell, without a web view, in a real window under
// Wine and Xvfb. The stage runs it at 96, 144 and 192 DPI (Wine's display scale) and says
// which through VYN_EXPECT_DPI; the sizes below are written out for each, not computed.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_manifest.h"
#include "shell/task_queue.h"
#include "shell/webview2/dpi_awareness.h"
#include "shell/webview2/icon.h"
#include "shell/webview2/system_theme.h"
#include "shell/webview2/window.h"
#include "shell/webview2/task_pump.h"
#include "shell/webview2/window_dpi.h"

namespace vyn::shell::webview2 {
namespace {

unsigned expected_dpi() {
  const char* text = std::getenv("VYN_EXPECT_DPI");
  return text ? static_cast<unsigned>(std::atoi(text)) : 96;
}

struct Sizes {
  SIZE client, min_client;
};
// 1366 x 850 and 980 x 600 logical pixels at 100 %, 125 %, 150 % and 200 %.
const std::map<unsigned, Sizes> sizes = {
    {96, {{1366, 850}, {980, 600}}},
    {120, {{1708, 1063}, {1225, 750}}},
    {144, {{2049, 1275}, {1470, 900}}},
    {192, {{2732, 1700}, {1960, 1200}}},
};

// Lets the window system deliver what it has queued until nothing more has come for
// `quiet`: what a request set off has then arrived, however slow the machine.
void pump_until_quiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                      std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  auto last = std::chrono::steady_clock::now();
  MSG msg;
  for (;;) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      last = std::chrono::steady_clock::now();
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= quiet || now > end) return;
    Sleep(5);
  }
}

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
    // What the web view's owner sees when the user closes: the window still there.
    events_.closing = [this] { closing_saw_window_ = IsWindow(hwnd_) && destroyed_ == 0; };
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
  bool closing_saw_window_ = false;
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
  // wherever the system offers it (Wine 8 does not; Windows 10 does since 1703). Windows
  // gives the window the context of the thread that made it; Wine 10 keeps only the
  // awareness for a window (it reports version 1), so the version is the thread's.
  const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(hwnd_);
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(context), DPI_AWARENESS_PER_MONITOR_AWARE);
  ASSERT_EQ(GetWindowThreadProcessId(hwnd_, nullptr), GetCurrentThreadId());
  if (IsValidDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
    EXPECT_TRUE(AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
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
  // Under Wine the X server's answer to that resize may still be on its way; arriving after
  // the maximize below, it would undo it. Let the queue run dry first.
  pump_until_quiet();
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
  // The web view is closed first, while its parent window still exists.
  EXPECT_TRUE(closing_saw_window_);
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

// ---- Windows 10 before 1607: the DPI functions it lacks, and what stands in for them. ----

TEST_F(MainWindowTest, WithoutTheNewerDpiFunctionsTheMonitorsScaleAndTheSystemFrame) {
  // This system has them, and the lookup finds them.
  const DpiFunctions& found = system_dpi_functions();
  EXPECT_NE(found.dpi_for_window, nullptr);
  EXPECT_NE(found.adjust_for_dpi, nullptr);
  EXPECT_NE(found.enable_non_client_scaling, nullptr);
  EXPECT_EQ(window_dpi(hwnd_), expected_dpi());

  const DpiFunctions none{};
  EXPECT_EQ(window_dpi(hwnd_, none), expected_dpi());
  const DWORD style = GetWindowLongW(hwnd_, GWL_STYLE);
  const DWORD ex_style = GetWindowLongW(hwnd_, GWL_EXSTYLE);
  const RECT client{0, 0, 100, 100};
  RECT system = client;
  AdjustWindowRectEx(&system, style, FALSE, ex_style);
  const RECT fallback = outer_rect(client, style, ex_style, expected_dpi(), none);
  EXPECT_TRUE(EqualRect(&fallback, &system));
  EXPECT_LT(fallback.top, 0);  // a title bar above the client area
  RECT scaled = client;
  AdjustWindowRectExForDpi(&scaled, style, FALSE, ex_style, expected_dpi());
  const RECT with = outer_rect(client, style, ex_style, expected_dpi());
  EXPECT_TRUE(EqualRect(&with, &scaled));
  enable_non_client_dpi_scaling(hwnd_, none);  // nothing to call, nothing done
}

// ---- The title bar follows the user's app theme. ----

// Sets the user's AppsUseLightTheme for one test and puts back what was there.
class AppTheme {
 public:
  AppTheme() : previous_(read_apps_use_light_theme(HKEY_CURRENT_USER)) {}
  ~AppTheme() {
    if (previous_)
      set(*previous_);
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightThemeValue);
  }
  void set(DWORD light) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightThemeValue, REG_DWORD, &light,
                              sizeof light),
              ERROR_SUCCESS);
  }

 private:
  std::optional<std::uint32_t> previous_;
};

void announce_setting_change(HWND hwnd, const wchar_t* area) {
  SendMessageW(hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area));
}

TEST_F(MainWindowTest, TitleBarFollowsTheAppThemeWhileOpen) {
  AppTheme theme;
  theme.set(0);
  announce_setting_change(hwnd_, L"ImmersiveColorSet");
  EXPECT_TRUE(window_->dark_title_bar());
  theme.set(1);
  announce_setting_change(hwnd_, L"Policy");  // another setting: the theme is not read again
  EXPECT_TRUE(window_->dark_title_bar());
  announce_setting_change(hwnd_, L"ImmersiveColorSet");
  EXPECT_FALSE(window_->dark_title_bar());
}

// The colour of the client area where no page is drawn yet, read back from the screen.
COLORREF painted_background(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
  HDC dc = GetDC(hwnd);
  const COLORREF colour = GetPixel(dc, 5, 5);
  ReleaseDC(hwnd, dc);
  return colour;
}

TEST_F(MainWindowTest, TheEmptyWindowHasTheThemesBackground) {
  AppTheme theme;
  theme.set(0);
  announce_setting_change(hwnd_, L"ImmersiveColorSet");
  EXPECT_EQ(GetClassLongPtrW(hwnd_, GCLP_HBRBACKGROUND), 0);  // no white class brush to flash
  EXPECT_EQ(painted_background(hwnd_), RGB(0x0B, 0x0E, 0x14));
  theme.set(1);
  announce_setting_change(hwnd_, L"ImmersiveColorSet");
  EXPECT_EQ(painted_background(hwnd_), GetSysColor(COLOR_WINDOW));
}

TEST_F(MainWindowTest, WithHighContrastTheTitleBarIsLeftToTheSystem) {
  AppTheme theme;
  theme.set(0);
  HIGHCONTRASTW before{};
  before.cbSize = sizeof before;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof before, &before, 0));
  HIGHCONTRASTW on = before;
  on.dwFlags |= HCF_HIGHCONTRASTON;
  on.lpszDefaultScheme = nullptr;
  if (!SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof on, &on, 0) || !high_contrast_on())
    GTEST_SKIP() << "high contrast cannot be turned on here";
  SendMessageW(hwnd_, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  const bool dark_with_contrast = window_->dark_title_bar();
  HIGHCONTRASTW off = before;
  off.dwFlags &= ~HCF_HIGHCONTRASTON;
  off.lpszDefaultScheme = nullptr;
  SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof off, &off, 0);
  SendMessageW(hwnd_, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
  EXPECT_FALSE(dark_with_contrast);
  EXPECT_TRUE(window_->dark_title_bar());  // the app theme again once it is off
}

// On a screen it does not fit at its size (the stage's table of desktop sizes and scales):
// the whole window lies in the work area, centred; in each direction it keeps its size
// where that fits and takes the whole work area where it does not.
TEST(MainWindowFit, InsideTheWorkAreaKeepingItsSizeWhereItFits) {
  const AppManifest manifest = app_manifest();
  const Sizes expect = sizes.at(expected_dpi());
  auto created = MainWindow::create(manifest.windows.at(0), WindowEvents{});
  ASSERT_TRUE(created.has_value()) << created.error().message;
  const HWND hwnd = (*created)->hwnd();
  pump_until([hwnd] { return IsWindowVisible(hwnd) != FALSE; });
  pump_until_quiet();
  RECT window{}, client{};
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  const RECT work = work_area_of(hwnd);
  const int frame_x = (window.right - window.left) - client.right;
  const int frame_y = (window.bottom - window.top) - client.bottom;
  std::printf("work area %ldx%ld at %u DPI: window %ld,%ld %ldx%ld, client %ldx%ld\n", work.right - work.left,
              work.bottom - work.top, expected_dpi(), window.left, window.top, window.right - window.left,
              window.bottom - window.top, client.right, client.bottom);
  EXPECT_GE(window.left, work.left);
  EXPECT_GE(window.top, work.top);
  EXPECT_LE(window.right, work.right);
  EXPECT_LE(window.bottom, work.bottom);
  if (expect.client.cx + frame_x <= work.right - work.left) {
    EXPECT_EQ(client.right, expect.client.cx);
    EXPECT_LE(std::abs((window.left - work.left) - (work.right - window.right)), 1);
  } else {
    EXPECT_EQ(window.right - window.left, work.right - work.left);
  }
  if (expect.client.cy + frame_y <= work.bottom - work.top) {
    EXPECT_EQ(client.bottom, expect.client.cy);
  } else {
    EXPECT_EQ(window.bottom - window.top, work.bottom - work.top);
  }
}

TEST(MainWindowTheme, OpensWithTheAppThemeOfTheMoment) {
  AppTheme theme;
  const AppManifest manifest = app_manifest();
  for (const DWORD light : {0u, 1u}) {
    theme.set(light);
    auto window = MainWindow::create(manifest.windows.at(0), WindowEvents{});
    ASSERT_TRUE(window.has_value()) << window.error().message;
    EXPECT_EQ((*window)->dark_title_bar(), light == 0) << "AppsUseLightTheme " << light;
  }
}

}  // namespace
}  // namespace vyn::shell::webview2

int main(int argc, char** argv) {
  // As the launcher does before it opens a window.
  vyn::shell::webview2::enable_per_monitor_dpi_awareness();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
