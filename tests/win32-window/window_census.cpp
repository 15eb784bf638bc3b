// What a user would see of the launcher's windows, for the one-window-per-folder checks:
//   window-census list               one line per visible main window:
//                                    "<exe path> iconic=<0|1> foreground=<0|1>"
//   window-census minimise <folder>  minimises the window of the vyn-web.exe in <folder>
//   window-census close <folder>     asks that window to close, as its close button does
// Windows are told apart by the program file of the process that owns them.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kTitle[] = L"Talvane Harness \u2014 vyn web";

struct Found {
  HWND hwnd;
  std::wstring exe;
};

std::wstring exe_of(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return L"?";
  wchar_t path[MAX_PATH * 4];
  DWORD size = MAX_PATH * 4;
  std::wstring exe = QueryFullProcessImageNameW(process, 0, path, &size) ? std::wstring(path, size) : L"?";
  CloseHandle(process);
  return exe;
}

BOOL CALLBACK collect(HWND hwnd, LPARAM data) {
  wchar_t title[256];
  if (!IsWindowVisible(hwnd) || GetWindowTextW(hwnd, title, 256) == 0 || std::wstring(title) != kTitle) return TRUE;
  reinterpret_cast<std::vector<Found>*>(data)->push_back({hwnd, exe_of(hwnd)});
  return TRUE;
}

bool in_folder(const std::wstring& exe, const std::wstring& folder) {
  return CompareStringOrdinal(exe.c_str(), -1, (folder + L"\\vyn-web.exe").c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<Found> windows;
  EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
  const std::wstring verb = argc > 1 ? argv[1] : L"list";
  if (verb == L"list") {
    const HWND front = GetForegroundWindow();
    for (const auto& w : windows)
      std::printf("%ls iconic=%d foreground=%d\n", w.exe.c_str(), IsIconic(w.hwnd) ? 1 : 0, w.hwnd == front ? 1 : 0);
    return 0;
  }
  if (argc < 3) return 2;
  int done = 0;
  for (const auto& w : windows) {
    if (!in_folder(w.exe, argv[2])) continue;
    if (verb == L"minimise") ShowWindow(w.hwnd, SW_MINIMIZE);
    if (verb == L"close") PostMessageW(w.hwnd, WM_CLOSE, 0, 0);
    ++done;
  }
  return done > 0 ? 0 : 1;
}
