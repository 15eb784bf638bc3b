// A stand-in for the WebView2 runtime, for running the real vyn-web.exe under Wine, where
// no runtime exists. Built as a DLL that exports both ways in: the loader's documented
// CreateCoreWebView2EnvironmentWithOptions (as WebView2Loader.dll beside the exe) and the
// installed runtime's CreateWebViewEnvironmentWithOptionsInternal (as
// EBWebView\x64\EmbeddedBrowserWebView.dll under a registered version folder).
//
// It answers the way the runtime does as far as the shell can tell: environment and
// controller arrive later through the message loop, the start page is requested through
// the resource-request event and then reported loaded. It draws nothing; it writes what the
// shell asked of it to the file named by VYN_FAKE_WEBVIEW2_LOG, one line per call, and the
// bytes it was served to that name plus ".served". When a script containing
// VYN_FAKE_WEBVIEW2_CLOSE_ON is executed, it closes the window, as a user would.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/webview2/abi.h"

using namespace vyn::shell::webview2;

// The tables below name only the slots the shell calls; the others stay null, so that a
// call the shell should not make crashes the run instead of passing unnoticed.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

std::string utf8(const wchar_t* text) {
  if (!text) return "(null)";
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void log(const std::string& line) {
  const std::string path = env("VYN_FAKE_WEBVIEW2_LOG");
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// Work for later, from the thread's message loop, as the runtime's callbacks come.
std::map<UINT_PTR, std::function<void()>>& timers() {
  static std::map<UINT_PTR, std::function<void()>> all;
  return all;
}
void CALLBACK on_timer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto it = timers().find(id);
  if (it == timers().end()) return;
  auto work = std::move(it->second);
  timers().erase(it);
  work();
}
void later(unsigned ms, std::function<void()> work) { timers()[SetTimer(nullptr, 0, ms, on_timer)] = std::move(work); }

template <class Interface>
HRESULT STDMETHODCALLTYPE answer_query(Interface* self, REFIID iid, void** out, std::initializer_list<GUID> iids,
                                       ULONG(STDMETHODCALLTYPE* add_ref)(Interface*)) {
  for (const GUID& known : iids)
    if (IsEqualGUID(iid, known)) {
      *out = self;
      add_ref(self);
      return S_OK;
    }
  *out = nullptr;
  return E_NOINTERFACE;
}

// Every fake object: the interface first, then a plain reference count (UI thread only).
#define FAKE_UNKNOWN(Type, Interface, ...)                                                      \
  static HRESULT STDMETHODCALLTYPE qi(Interface* s, REFIID iid, void** out) {                 \
    return answer_query<Interface>(s, iid, out, {iid_unknown, __VA_ARGS__}, add_ref);         \
  }                                                                                             \
  static ULONG STDMETHODCALLTYPE add_ref(Interface* s) { return ++static_cast<Type*>(s)->refs; } \
  static ULONG STDMETHODCALLTYPE release(Interface* s) {                                        \
    auto* self = static_cast<Type*>(s);                                                         \
    const ULONG left = --self->refs;                                                            \
    if (left == 0) delete self;                                                                 \
    return left;                                                                                \
  }                                                                                             \
  ULONG refs = 1

struct Request : ICoreWebView2WebResourceRequest {
  FAKE_UNKNOWN(Request, ICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequest::iid);
  std::wstring uri;
  static HRESULT STDMETHODCALLTYPE get_uri(ICoreWebView2WebResourceRequest* s, LPWSTR* out) {
    const auto& uri = static_cast<Request*>(s)->uri;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((uri.size() + 1) * sizeof(wchar_t)));
    wcscpy(*out, uri.c_str());
    return S_OK;
  }
  static constexpr ICoreWebView2WebResourceRequestVtbl table{qi, add_ref, release, get_uri};
  explicit Request(std::wstring u) : ICoreWebView2WebResourceRequest{&table}, uri(std::move(u)) {}
};

struct Response : ICoreWebView2WebResourceResponse {
  FAKE_UNKNOWN(Response, ICoreWebView2WebResourceResponse, ICoreWebView2WebResourceResponse::iid);
  IStream* content = nullptr;
  int status = 0;
  std::string reason, headers;
  static constexpr ICoreWebView2WebResourceResponseVtbl table{qi, add_ref, release};
  Response() : ICoreWebView2WebResourceResponse{&table} {}
  ~Response() {
    if (content) content->Release();
  }
  std::string body() const {
    std::string bytes;
    if (!content) return bytes;
    char chunk[4096];
    ULONG got = 0;
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &got)) && got > 0) bytes.append(chunk, got);
    return bytes;
  }
};

struct Args : ICoreWebView2WebResourceRequestedEventArgs {
  FAKE_UNKNOWN(Args, ICoreWebView2WebResourceRequestedEventArgs, ICoreWebView2WebResourceRequestedEventArgs::iid);
  Request* request;
  Response* response = nullptr;
  static HRESULT STDMETHODCALLTYPE get_request(ICoreWebView2WebResourceRequestedEventArgs* s,
                                               ICoreWebView2WebResourceRequest** out) {
    auto* self = static_cast<Args*>(s);
    ++self->request->refs;
    *out = self->request;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE put_response(ICoreWebView2WebResourceRequestedEventArgs* s,
                                                ICoreWebView2WebResourceResponse* r) {
    auto* self = static_cast<Args*>(s);
    if (self->response) Response::release(self->response);
    self->response = static_cast<Response*>(r);
    Response::add_ref(r);
    return S_OK;
  }
  static constexpr ICoreWebView2WebResourceRequestedEventArgsVtbl table{
      .QueryInterface = qi, .AddRef = add_ref, .Release = release, .get_Request = get_request,
      .put_Response = put_response};
  explicit Args(std::wstring uri) : ICoreWebView2WebResourceRequestedEventArgs{&table}, request(new Request(std::move(uri))) {}
  ~Args() {
    Request::release(request);
    if (response) Response::release(response);
  }
};

struct Settings : ICoreWebView2Settings4 {
  FAKE_UNKNOWN(Settings, ICoreWebView2Settings4, ICoreWebView2Settings::iid, ICoreWebView2Settings4::iid);
#define FAKE_PUT(name) \
  static HRESULT STDMETHODCALLTYPE name(ICoreWebView2Settings4*, BOOL v) { return log(#name " " + std::to_string(v)), S_OK; }
  FAKE_PUT(put_IsScriptEnabled)
  FAKE_PUT(put_IsWebMessageEnabled)
  FAKE_PUT(put_AreDevToolsEnabled)
  FAKE_PUT(put_AreHostObjectsAllowed)
  FAKE_PUT(put_IsZoomControlEnabled)
  FAKE_PUT(put_IsGeneralAutofillEnabled)
#undef FAKE_PUT
  static constexpr ICoreWebView2Settings4Vtbl table{
      .QueryInterface = qi, .AddRef = add_ref, .Release = release,
      .put_IsScriptEnabled = put_IsScriptEnabled, .put_IsWebMessageEnabled = put_IsWebMessageEnabled,
      .put_AreDevToolsEnabled = put_AreDevToolsEnabled, .put_AreHostObjectsAllowed = put_AreHostObjectsAllowed,
      .put_IsZoomControlEnabled = put_IsZoomControlEnabled,
      .put_IsGeneralAutofillEnabled = put_IsGeneralAutofillEnabled};
  Settings() : ICoreWebView2Settings4{&table} {}
};

struct Environment;

struct View : ICoreWebView2 {
  FAKE_UNKNOWN(View, ICoreWebView2, ICoreWebView2::iid);
  HWND parent = nullptr;
  std::wstring filter;
  ICoreWebView2WebResourceRequestedEventHandler* on_request = nullptr;
  ICoreWebView2NavigationCompletedEventHandler* on_completed = nullptr;
  bool closed = false;

  static HRESULT STDMETHODCALLTYPE get_settings(ICoreWebView2*, ICoreWebView2Settings** out) {
    *out = reinterpret_cast<ICoreWebView2Settings*>(static_cast<ICoreWebView2Settings4*>(new Settings));
    return S_OK;
  }
  // What a page load asks of the shell: the document itself, then something that is not
  // there, and then the news that loading has finished.
  static HRESULT STDMETHODCALLTYPE navigate(ICoreWebView2* s, LPCWSTR uri) {
    auto* self = static_cast<View*>(s);
    log("Navigate " + utf8(uri));
    ++self->refs;
    later(30, [self, page = std::wstring(uri)] {
      if (!self->closed) {
        self->request(page, true);
        self->request(page.substr(0, page.rfind(L'/')) + L"/not-there.png", false);
        if (self->on_completed) self->on_completed->lpVtbl->Invoke(self->on_completed, self, nullptr);
      }
      release(self);
    });
    return S_OK;
  }
  void request(const std::wstring& uri, bool keep_body) {
    if (!on_request || filter.empty() || uri.compare(0, filter.size() - 1, filter, 0, filter.size() - 1) != 0) {
      log("Unrouted " + utf8(uri.c_str()));
      return;
    }
    auto* args = new Args(uri);
    on_request->lpVtbl->Invoke(on_request, this, args);
    if (!args->response) {
      log("NoResponse " + utf8(uri.c_str()));
    } else {
      const std::string body = args->response->body();
      log("Response " + utf8(uri.c_str()) + " " + std::to_string(args->response->status) + " " + args->response->reason +
          " | " + args->response->headers + " | " + std::to_string(body.size()) + " bytes");
      if (keep_body)
        if (FILE* f = std::fopen((env("VYN_FAKE_WEBVIEW2_LOG") + ".served").c_str(), "wb")) {
          std::fwrite(body.data(), 1, body.size(), f);
          std::fclose(f);
        }
    }
    Args::release(args);
  }
  static HRESULT STDMETHODCALLTYPE add_navigation_completed(ICoreWebView2* s, ICoreWebView2NavigationCompletedEventHandler* h,
                                                            EventRegistrationToken* token) {
    auto* self = static_cast<View*>(s);
    h->lpVtbl->AddRef(h);
    self->on_completed = h;
    token->value = 2;
    log("add_NavigationCompleted");
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE execute_script(ICoreWebView2* s, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler*) {
    auto* self = static_cast<View*>(s);
    const std::string text = utf8(script);
    log("ExecuteScript " + text);
    const std::string close_on = env("VYN_FAKE_WEBVIEW2_CLOSE_ON");
    if (!close_on.empty() && text.find(close_on) != std::string::npos)
      later(100, [hwnd = self->parent] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE add_web_resource_requested(ICoreWebView2* s, ICoreWebView2WebResourceRequestedEventHandler* h,
                                                              EventRegistrationToken* token) {
    auto* self = static_cast<View*>(s);
    h->lpVtbl->AddRef(h);
    self->on_request = h;
    token->value = 1;
    log("add_WebResourceRequested");
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE add_filter(ICoreWebView2* s, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    static_cast<View*>(s)->filter = uri;
    log("AddWebResourceRequestedFilter " + utf8(uri) + " " + std::to_string(context));
    return S_OK;
  }
  static constexpr ICoreWebView2Vtbl table{
      .QueryInterface = qi, .AddRef = add_ref, .Release = release, .get_Settings = get_settings,
      .Navigate = navigate, .add_NavigationCompleted = add_navigation_completed, .ExecuteScript = execute_script,
      .add_WebResourceRequested = add_web_resource_requested, .AddWebResourceRequestedFilter = add_filter};
  explicit View(HWND p) : ICoreWebView2{&table}, parent(p) {}
  void drop_handlers() {
    closed = true;
    if (on_request) on_request->lpVtbl->Release(on_request);
    if (on_completed) on_completed->lpVtbl->Release(on_completed);
    on_request = nullptr;
    on_completed = nullptr;
  }
};

struct Controller : ICoreWebView2Controller {
  FAKE_UNKNOWN(Controller, ICoreWebView2Controller, ICoreWebView2Controller::iid);
  View* view;
  static HRESULT STDMETHODCALLTYPE put_visible(ICoreWebView2Controller*, BOOL v) {
    return log("put_IsVisible " + std::to_string(v)), S_OK;
  }
  static HRESULT STDMETHODCALLTYPE put_bounds(ICoreWebView2Controller*, RECT r) {
    return log("put_Bounds " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
               std::to_string(r.bottom)),
           S_OK;
  }
  static HRESULT STDMETHODCALLTYPE move_focus(ICoreWebView2Controller*, COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    return log("MoveFocus " + std::to_string(reason)), S_OK;
  }
  static HRESULT STDMETHODCALLTYPE parent_moved(ICoreWebView2Controller*) { return S_OK; }
  static HRESULT STDMETHODCALLTYPE close(ICoreWebView2Controller* s) {
    log("Close");
    static_cast<Controller*>(s)->view->drop_handlers();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE get_view(ICoreWebView2Controller* s, ICoreWebView2** out) {
    auto* self = static_cast<Controller*>(s);
    ++self->view->refs;
    *out = self->view;
    return S_OK;
  }
  static constexpr ICoreWebView2ControllerVtbl table{
      .QueryInterface = qi, .AddRef = add_ref, .Release = release, .put_IsVisible = put_visible,
      .put_Bounds = put_bounds, .MoveFocus = move_focus, .NotifyParentWindowPositionChanged = parent_moved,
      .Close = close, .get_CoreWebView2 = get_view};
  explicit Controller(HWND parent) : ICoreWebView2Controller{&table}, view(new View(parent)) {}
  ~Controller() { View::release(view); }
};

std::string window_title(HWND hwnd) {
  wchar_t title[256] = L"";
  GetWindowTextW(hwnd, title, 256);
  return utf8(title);
}

std::string awareness(HWND hwnd) {
  const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(hwnd);
  if (AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return "per-monitor-v2";
  switch (GetAwarenessFromDpiAwarenessContext(context)) {
    case DPI_AWARENESS_PER_MONITOR_AWARE:
      return IsValidDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)
                 ? "per-monitor-v1"
                 : "per-monitor-v1 (v2 not offered by this system)";
    case DPI_AWARENESS_SYSTEM_AWARE: return "system";
    case DPI_AWARENESS_UNAWARE: return "unaware";
    default: return "unknown";
  }
}

struct Environment : ICoreWebView2Environment {
  FAKE_UNKNOWN(Environment, ICoreWebView2Environment, ICoreWebView2Environment::iid);
  static HRESULT STDMETHODCALLTYPE create_controller(ICoreWebView2Environment*, HWND parent,
                                                     ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
    log("CreateCoreWebView2Controller parent=\"" + window_title(parent) + "\" dpi-awareness=" + awareness(parent));
    h->lpVtbl->AddRef(h);
    const std::string delay = env("VYN_FAKE_WEBVIEW2_CONTROLLER_DELAY_MS");
    later(delay.empty() ? 50 : std::stoul(delay), [h, parent] {
      auto* controller = new Controller(parent);
      h->lpVtbl->Invoke(h, S_OK, controller);
      h->lpVtbl->Release(h);
      Controller::release(controller);
    });
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE create_response(ICoreWebView2Environment*, IStream* content, int status, LPCWSTR reason,
                                                   LPCWSTR headers, ICoreWebView2WebResourceResponse** out) {
    auto* response = new Response;
    if (content) content->AddRef();
    response->content = content;
    response->status = status;
    response->reason = utf8(reason);
    response->headers = utf8(headers);
    *out = response;
    return S_OK;
  }
  static constexpr ICoreWebView2EnvironmentVtbl table{qi, add_ref, release, create_controller, create_response};
  Environment() : ICoreWebView2Environment{&table} {}
};

// "sta" when the calling thread already is in a single-threaded apartment, as it must be.
std::string apartment() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr == S_FALSE ? "sta" : hr == S_OK ? "none" : "mta";
}

HRESULT create(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (env("VYN_FAKE_WEBVIEW2_MISSING") == "1") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  handler->lpVtbl->AddRef(handler);
  later(30, [handler] {
    auto* environment = new Environment;
    handler->lpVtbl->Invoke(handler, S_OK, environment);
    handler->lpVtbl->Release(handler);
    Environment::release(environment);
  });
  return S_OK;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR profile, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log("CreateCoreWebView2EnvironmentWithOptions browser=" + utf8(browser_folder) + " profile=" + utf8(profile) +
      " options=" + (options ? "set" : "null") + " apartment=" +
      apartment());
  return create(handler);
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    int flag, int kind, PCWSTR profile, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log("CreateWebViewEnvironmentWithOptionsInternal flag=" + std::to_string(flag) + " kind=" + std::to_string(kind) +
      " profile=" + utf8(profile) + " options=" + (options ? "set" : "null") + " apartment=" +
      apartment());
  return create(handler);
}
