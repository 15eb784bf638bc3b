// Asks one WebView2 loader for the installed runtime, the way the launcher does, and prints
// what came of it, for the side-by-side stage (run) that compares Microsoft's loader with
// the launcher's own over a table of installs:
//
//   loader-probe microsoft <WebView2Loader.dll> <user data folder>
//   loader-probe builtin <user data folder>
//
// Printed, one per line:
//   version <HRESULT> <version string or (none)>   GetAvailableCoreWebView2BrowserVersionString
//   create <HRESULT>                               the environment creation call itself
//   completed <HRESULT> environment=<yes|no>       its handler, from the message loop
// The stand-in runtime writes which copy of it was loaded to its own log.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "os/win32/wide.h"
#include "shell/webview2/com.h"
#include "shell/webview2/environment.h"
#include "shell/webview2/runtime_locator.h"

namespace wv = vyn::shell::webview2;

namespace {

std::string utf8(const wchar_t* text) { return text ? vyn::os::to_utf8(text) : "(none)"; }

void print(const char* what, HRESULT hr, const std::string& rest = "") {
  std::printf("%s 0x%08lX%s%s\n", what, static_cast<unsigned long>(hr), rest.empty() ? "" : " ", rest.c_str());
  std::fflush(stdout);
}

// The environment's answer, waited for in the message loop (bounded: 20 s).
struct Answer {
  bool came = false;
  HRESULT hr = E_PENDING;
  bool environment = false;
};

wv::ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler_for(Answer& answer) {
  return wv::make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&answer](HRESULT hr, ICoreWebView2Environment* environment) -> HRESULT {
        answer = {true, hr, environment != nullptr};
        PostQuitMessage(0);
        return S_OK;
      });
}

void wait_for(const Answer& answer) {
  const UINT_PTR timer = SetTimer(nullptr, 0, 20000, nullptr);
  MSG msg{};
  while (!answer.came && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.wParam == timer) break;
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
  if (answer.came)
    print("completed", answer.hr, answer.environment ? "environment=yes" : "environment=no");
  else
    std::printf("completed never\n");
}

int microsoft(const wchar_t* dll_path, const wchar_t* profile) {
  HMODULE dll = LoadLibraryExW(dll_path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!dll) return std::printf("load failed %lu\n", GetLastError()), 1;
  auto version_of = reinterpret_cast<decltype(&::GetAvailableCoreWebView2BrowserVersionString)>(
      reinterpret_cast<void*>(GetProcAddress(dll, "GetAvailableCoreWebView2BrowserVersionString")));
  auto create = reinterpret_cast<wv::CreateEnvironmentWithOptionsFn>(
      reinterpret_cast<void*>(GetProcAddress(dll, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!version_of || !create) return std::printf("exports missing\n"), 1;

  LPWSTR version = nullptr;
  const HRESULT version_hr = version_of(nullptr, &version);
  print("version", version_hr, utf8(version));
  CoTaskMemFree(version);

  Answer answer;
  auto handler = handler_for(answer);
  const HRESULT hr = create(nullptr, profile, nullptr, handler.get());
  print("create", hr);
  if (SUCCEEDED(hr)) wait_for(answer);
  return 0;
}

// The launcher's own loader: the installed runtime it finds, its version (the name of its
// version folder), and the environment its export creates.
int builtin(const wchar_t* profile) {
  const auto dll = wv::find_installed_runtime(wv::system_registry());
  const HRESULT not_found = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (!dll) {
    print("version", not_found, "(none)");
    print("create", not_found);
    return 0;
  }
  print("version", S_OK, utf8(dll->parent_path().parent_path().parent_path().filename().c_str()));
  Answer answer;
  auto handler = handler_for(answer);
  const std::vector<wv::RuntimeEntry> entries{{wv::RuntimeEntry::Kind::installed_runtime, *dll}};
  auto started = wv::start_environment(entries, profile, handler.get());
  print("create", started ? S_OK : E_FAIL, started ? "" : started.error().message);
  if (started) wait_for(answer);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"microsoft" && argc == 4) return microsoft(argv[2], argv[3]);
  if (mode == L"builtin" && argc == 3) return builtin(argv[2]);
  std::fprintf(stderr, "usage: loader-probe microsoft <WebView2Loader.dll> <profile> | builtin <profile>\n");
  return 2;
}
