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
//
// Requests of the page: every navigation (Navigate, and the hand-over's location.replace)
// first raises NavigationStarting and is dropped when the shell cancels it. After the
// hand-over, the space-separated items of VYN_FAKE_WEBVIEW2_PAGE_REQUESTS are raised in
// order: "new-window:<uri>" as NewWindowRequested, "navigate:<uri>" as NavigationStarting
// of a top-level navigation, each logged with the shell's answer.
// On request it also misbehaves the ways a real runtime can (see the block "A runtime
// under stress").
#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <string>
#include <string_view>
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

// ---- A runtime under stress: declarations (definitions at the end of the file). ----
struct View;
// The switches, read once.
struct Stress {
  bool answer_twice = false;
  unsigned controller_failures = 0;
  HRESULT controller_failure = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  bool environment_via_query = false;
  bool answer_message_boxes = false;
  int failed_kind = -1;
  std::string failed_after;
  unsigned close_count = 0;
  std::string close_after;
};
const Stress& stress();
// What a log line may set off: a dying process, a closed window.
void after_log(const std::string& line);
// Shell calls into the stand-in are counted so that what they set off comes afterwards,
// from the message loop, as the runtime's events do.
struct ShellCall {
  ShellCall();
  ~ShellCall();
};
void simulate_navigation(View* view, const std::string& script);
HRESULT start_controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
ICoreWebView2Environment* hand_over_environment(ICoreWebView2Environment* environment);
// ---- end of the declarations of the runtime under stress ----

void log(const std::string& line) {
  const std::string path = env("VYN_FAKE_WEBVIEW2_LOG");
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  after_log(line);
}

// How deep the stand-in is in events of its own (from the message loop).
int& runtime_events() {
  static int depth = 0;
  return depth;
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
  ++runtime_events();
  work();
  --runtime_events();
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
    return answer_query<Interface>(s, iid, out, {IID_IUnknown, __VA_ARGS__}, add_ref);         \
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
  FAKE_UNKNOWN(Request, ICoreWebView2WebResourceRequest, IID_ICoreWebView2WebResourceRequest);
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
  FAKE_UNKNOWN(Response, ICoreWebView2WebResourceResponse, IID_ICoreWebView2WebResourceResponse);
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
  FAKE_UNKNOWN(Args, ICoreWebView2WebResourceRequestedEventArgs, IID_ICoreWebView2WebResourceRequestedEventArgs);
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
  FAKE_UNKNOWN(Settings, ICoreWebView2Settings4, IID_ICoreWebView2Settings, IID_ICoreWebView2Settings4);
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

// ---- Requests of the page: new windows and navigations. ----

struct NavigationStartingArgs : ICoreWebView2NavigationStartingEventArgs {
  FAKE_UNKNOWN(NavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs,
               IID_ICoreWebView2NavigationStartingEventArgs);
  std::wstring uri;
  BOOL cancel = FALSE;
  static HRESULT STDMETHODCALLTYPE get_uri(ICoreWebView2NavigationStartingEventArgs* s, LPWSTR* out) {
    const auto& uri = static_cast<NavigationStartingArgs*>(s)->uri;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((uri.size() + 1) * sizeof(wchar_t)));
    wcscpy(*out, uri.c_str());
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE put_cancel(ICoreWebView2NavigationStartingEventArgs* s, BOOL cancel) {
    static_cast<NavigationStartingArgs*>(s)->cancel = cancel;
    return S_OK;
  }
  static constexpr ICoreWebView2NavigationStartingEventArgsVtbl table{
      .QueryInterface = qi, .AddRef = add_ref, .Release = release, .get_Uri = get_uri, .put_Cancel = put_cancel};
  explicit NavigationStartingArgs(std::wstring u) : ICoreWebView2NavigationStartingEventArgs{&table}, uri(std::move(u)) {}
};

// put_NewWindow stays null: a shell that hands the runtime a window of its own crashes the run.
struct NewWindowArgs : ICoreWebView2NewWindowRequestedEventArgs {
  FAKE_UNKNOWN(NewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs, IID_ICoreWebView2NewWindowRequestedEventArgs);
  std::wstring uri;
  BOOL handled = FALSE;
  static HRESULT STDMETHODCALLTYPE get_uri(ICoreWebView2NewWindowRequestedEventArgs* s, LPWSTR* out) {
    const auto& uri = static_cast<NewWindowArgs*>(s)->uri;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((uri.size() + 1) * sizeof(wchar_t)));
    wcscpy(*out, uri.c_str());
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE put_handled(ICoreWebView2NewWindowRequestedEventArgs* s, BOOL handled) {
    static_cast<NewWindowArgs*>(s)->handled = handled;
    return S_OK;
  }
  static constexpr ICoreWebView2NewWindowRequestedEventArgsVtbl table{
      .QueryInterface = qi, .AddRef = add_ref, .Release = release, .get_Uri = get_uri, .put_Handled = put_handled};
  explicit NewWindowArgs(std::wstring u) : ICoreWebView2NewWindowRequestedEventArgs{&table}, uri(std::move(u)) {}
};

// The handlers the shell registered for the page's requests, and the raising of them.
struct PageRequests {
  ICoreWebView2NavigationStartingEventHandler* on_starting = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* on_new_window = nullptr;

  // True when the navigation may go ahead. Without a handler nothing is cancelled.
  bool navigation_starting(ICoreWebView2* view, const std::wstring& uri) {
    auto* args = new NavigationStartingArgs(uri);
    if (on_starting) on_starting->lpVtbl->Invoke(on_starting, view, args);
    const bool cancelled = args->cancel;
    log("NavigationStarting " + utf8(uri.c_str()) + " cancel=" + std::to_string(cancelled));
    NavigationStartingArgs::release(args);
    return !cancelled;
  }
  void new_window_requested(ICoreWebView2* view, const std::wstring& uri) {
    auto* args = new NewWindowArgs(uri);
    if (on_new_window) on_new_window->lpVtbl->Invoke(on_new_window, view, args);
    log("NewWindowRequested " + utf8(uri.c_str()) + " handled=" + std::to_string(args->handled));
    NewWindowArgs::release(args);
  }
  // The items of VYN_FAKE_WEBVIEW2_PAGE_REQUESTS, in order.
  void raise_listed(ICoreWebView2* view) {
    const std::string list = env("VYN_FAKE_WEBVIEW2_PAGE_REQUESTS");
    for (std::size_t at = 0; at < list.size();) {
      std::size_t end = list.find(' ', at);
      if (end == std::string::npos) end = list.size();
      const std::string item = list.substr(at, end - at);
      at = end + 1;
      const auto colon = item.find(':');
      if (colon == std::string::npos) continue;
      const std::string kind = item.substr(0, colon);
      const std::wstring uri = wide(item.substr(colon + 1));
      if (kind == "new-window") new_window_requested(view, uri);
      if (kind == "navigate") navigation_starting(view, uri);
    }
  }
  void drop() {
    if (on_starting) on_starting->lpVtbl->Release(on_starting);
    if (on_new_window) on_new_window->lpVtbl->Release(on_new_window);
    on_starting = nullptr;
    on_new_window = nullptr;
  }
  static std::wstring wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    return out;
  }
};

// The address of the hand-over script "window.location.replace('<address>')", if it is one.
std::wstring replaced_location(const std::string& script) {
  static constexpr std::string_view call = "window.location.replace('";
  const auto at = script.find(call);
  if (at == std::string::npos) return L"";
  const auto end = script.find('\'', at + call.size());
  if (end == std::string::npos) return L"";
  return PageRequests::wide(script.substr(at + call.size(), end - at - call.size()));
}

// ---- End of the page's requests. ----

struct Environment;

struct View : ICoreWebView2 {
  FAKE_UNKNOWN(View, ICoreWebView2, IID_ICoreWebView2);
  HWND parent = nullptr;
  std::wstring filter;
  ICoreWebView2WebResourceRequestedEventHandler* on_request = nullptr;
  ICoreWebView2NavigationCompletedEventHandler* on_completed = nullptr;
  PageRequests page_requests;
  bool closed = false;
  // The runtime under stress: what the view shows, and its process-failure listener. A
  // view whose browser process died answers nothing any more.
  std::wstring source;
  ICoreWebView2ProcessFailedEventHandler* on_failed = nullptr;
  bool dead = false;

  static HRESULT STDMETHODCALLTYPE get_settings(ICoreWebView2*, ICoreWebView2Settings** out) {
    *out = reinterpret_cast<ICoreWebView2Settings*>(static_cast<ICoreWebView2Settings4*>(new Settings));
    return S_OK;
  }
  // What a page load asks of the shell: the document itself, then something that is not
  // there, and then the news that loading has finished.
  static HRESULT STDMETHODCALLTYPE navigate(ICoreWebView2* s, LPCWSTR uri) {
    auto* self = static_cast<View*>(s);
    ShellCall call;
    if (self->dead) return log("Navigate on a dead view " + utf8(uri)), HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    log("Navigate " + utf8(uri));
    ++self->refs;
    later(30, [self, page = std::wstring(uri)] {
      // Each step can set off a dying process, after which the view goes quiet.
      auto live = [self] { return !self->closed && !self->dead; };
      if (live() && self->page_requests.navigation_starting(self, page)) {
        if (live()) self->source = page;
        if (live()) self->request(page, true);
        if (live()) self->request(page.substr(0, page.rfind(L'/')) + L"/not-there.png", false);
        if (live() && self->on_completed) self->on_completed->lpVtbl->Invoke(self->on_completed, self, nullptr);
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
    ShellCall call;
    const std::string text = utf8(script);
    if (self->dead) return log("ExecuteScript on a dead view " + text), HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    log("ExecuteScript " + text);
    simulate_navigation(self, text);
    const std::string close_on = env("VYN_FAKE_WEBVIEW2_CLOSE_ON");
    const bool close = !close_on.empty() && text.find(close_on) != std::string::npos;
    if (const std::wstring address = replaced_location(text); !address.empty()) {
      // The page's requests come from the service's page, so after the hand-over; the
      // window closes only once they are all answered.
      ++self->refs;
      later(30, [self, address, close] {
        if (!self->closed && self->page_requests.navigation_starting(self, address))
          self->page_requests.raise_listed(self);
        if (close) later(100, [hwnd = self->parent] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
        release(self);
      });
      return S_OK;
    }
    if (close) later(100, [hwnd = self->parent] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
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
  static HRESULT STDMETHODCALLTYPE add_navigation_starting(ICoreWebView2* s, ICoreWebView2NavigationStartingEventHandler* h,
                                                           EventRegistrationToken* token) {
    h->lpVtbl->AddRef(h);
    static_cast<View*>(s)->page_requests.on_starting = h;
    token->value = 3;
    log("add_NavigationStarting");
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE add_new_window_requested(ICoreWebView2* s, ICoreWebView2NewWindowRequestedEventHandler* h,
                                                            EventRegistrationToken* token) {
    h->lpVtbl->AddRef(h);
    static_cast<View*>(s)->page_requests.on_new_window = h;
    token->value = 4;
    log("add_NewWindowRequested");
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE add_filter(ICoreWebView2* s, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    static_cast<View*>(s)->filter = uri;
    log("AddWebResourceRequestedFilter " + utf8(uri) + " " + std::to_string(context));
    return S_OK;
  }
  // The runtime under stress: what the view shows, and who hears of a dying process.
  static HRESULT STDMETHODCALLTYPE get_source(ICoreWebView2* s, LPWSTR* out) {
    const auto& source = static_cast<View*>(s)->source;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((source.size() + 1) * sizeof(wchar_t)));
    wcscpy(*out, source.c_str());
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE add_process_failed(ICoreWebView2* s, ICoreWebView2ProcessFailedEventHandler* h,
                                                      EventRegistrationToken* token) {
    auto* self = static_cast<View*>(s);
    h->lpVtbl->AddRef(h);
    if (self->on_failed) self->on_failed->lpVtbl->Release(self->on_failed);
    self->on_failed = h;
    token->value = 3;
    log("add_ProcessFailed");
    return S_OK;
  }
  static constexpr ICoreWebView2Vtbl table{
      .QueryInterface = qi, .AddRef = add_ref, .Release = release, .get_Settings = get_settings,
      .get_Source = get_source,
      .Navigate = navigate, .add_NavigationStarting = add_navigation_starting,
      .add_NavigationCompleted = add_navigation_completed, .add_ProcessFailed = add_process_failed,
      .ExecuteScript = execute_script, .add_NewWindowRequested = add_new_window_requested,
      .add_WebResourceRequested = add_web_resource_requested, .AddWebResourceRequestedFilter = add_filter};
  explicit View(HWND p) : ICoreWebView2{&table}, parent(p) {}
  void drop_handlers() {
    closed = true;
    if (on_request) on_request->lpVtbl->Release(on_request);
    if (on_completed) on_completed->lpVtbl->Release(on_completed);
    if (on_failed) on_failed->lpVtbl->Release(on_failed);
    on_request = nullptr;
    on_completed = nullptr;
    page_requests.drop();
    on_failed = nullptr;
  }
};

struct Controller : ICoreWebView2Controller {
  FAKE_UNKNOWN(Controller, ICoreWebView2Controller, IID_ICoreWebView2Controller);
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
  FAKE_UNKNOWN(Environment, ICoreWebView2Environment, IID_ICoreWebView2Environment);
  static HRESULT STDMETHODCALLTYPE create_controller(ICoreWebView2Environment*, HWND parent,
                                                     ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
    log("CreateCoreWebView2Controller parent=\"" + window_title(parent) + "\" dpi-awareness=" + awareness(parent));
    return start_controller(parent, h);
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

// Which copy of the stand-in this is: its own file, for tests that install it in several
// version folders and check which one a loader chose.
std::string own_path() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&own_path), &self);
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(self, path, MAX_PATH);
  return utf8(path);
}

HRESULT create(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log("Runtime " + own_path());
  if (env("VYN_FAKE_WEBVIEW2_MISSING") == "1") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  handler->lpVtbl->AddRef(handler);
  later(30, [handler] {
    auto* environment = new Environment;
    ICoreWebView2Environment* handed = hand_over_environment(environment);
    handler->lpVtbl->Invoke(handler, S_OK, handed);
    if (stress().answer_twice) handler->lpVtbl->Invoke(handler, E_ABORT, nullptr);
    handler->lpVtbl->Release(handler);
    handed->lpVtbl->Release(handed);
    Environment::release(environment);
  });
  return S_OK;
}


// ==== A runtime under stress ====
//
// Switches (environment variables), all off unless set:
//   VYN_FAKE_WEBVIEW2_ANSWER_TWICE=1  every creation handler is called once more, with
//       E_ABORT and nothing created, right after its answer (some runtime versions did so
//       while a window was being destroyed)
//   VYN_FAKE_WEBVIEW2_CONTROLLER_FAILURES=<n>[ <hresult in hex>]  the first n web view
//       creations of the process fail with that HRESULT (default: the profile is in use)
//   VYN_FAKE_WEBVIEW2_ENVIRONMENT_VIA_QI=1  the created environment is handed over behind
//       an object that is an environment only through QueryInterface
//   VYN_FAKE_WEBVIEW2_PROCESS_FAILED=<kind> <text>  once a log line holds <text>, the newest
//       web view raises ProcessFailed of that kind (0: the browser process exited, and the
//       view answers nothing any more; 1: its render process exited; 2: it is unresponsive)
//   VYN_FAKE_WEBVIEW2_CLOSE_AFTER=<n> <text>  the window is closed once the n-th log line
//       holding <text> is written
//   VYN_FAKE_WEBVIEW2_ANSWER_MESSAGE_BOXES=1  a message box of the shell's thread is logged
//       ("MessageBox <title> | <text>") and answered with OK, as a user would
// Always: a web view creation whose window is destroyed first is answered with E_ABORT from
// inside that destruction (WM_NCDESTROY of the runtime's own child window), as the runtime
// does, and a script `window.location.replace('<url>')` navigates the view to <url>.

// "<n> <text>" -> n and text.
std::pair<unsigned, std::string> count_and_text(const std::string& value) {
  const auto space = value.find(' ');
  if (value.empty() || space == std::string::npos) return {0, ""};
  return {static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10)), value.substr(space + 1)};
}

const Stress& stress() {
  static const Stress switches = [] {
    Stress s;
    s.answer_twice = env("VYN_FAKE_WEBVIEW2_ANSWER_TWICE") == "1";
    const std::string failures = env("VYN_FAKE_WEBVIEW2_CONTROLLER_FAILURES");
    s.controller_failures = static_cast<unsigned>(std::strtoul(failures.c_str(), nullptr, 10));
    if (const auto space = failures.find(' '); space != std::string::npos)
      s.controller_failure = static_cast<HRESULT>(std::strtoul(failures.c_str() + space + 1, nullptr, 16));
    s.environment_via_query = env("VYN_FAKE_WEBVIEW2_ENVIRONMENT_VIA_QI") == "1";
    s.answer_message_boxes = env("VYN_FAKE_WEBVIEW2_ANSWER_MESSAGE_BOXES") == "1";
    if (const std::string failed = env("VYN_FAKE_WEBVIEW2_PROCESS_FAILED"); !failed.empty()) {
      auto [kind, text] = count_and_text(failed);
      s.failed_kind = static_cast<int>(kind);
      s.failed_after = text;
    }
    std::tie(s.close_count, s.close_after) = count_and_text(env("VYN_FAKE_WEBVIEW2_CLOSE_AFTER"));
    return s;
  }();
  return switches;
}

int& shell_calls() {
  static int depth = 0;
  return depth;
}
ShellCall::ShellCall() { ++shell_calls(); }
ShellCall::~ShellCall() { --shell_calls(); }

// The web view created last, and the window it was created in.
View*& newest_view() {
  static View* view = nullptr;
  return view;
}
HWND& newest_parent() {
  static HWND parent = nullptr;
  return parent;
}

struct FailedArgs : ICoreWebView2ProcessFailedEventArgs {
  FAKE_UNKNOWN(FailedArgs, ICoreWebView2ProcessFailedEventArgs, IID_ICoreWebView2ProcessFailedEventArgs);
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  static HRESULT STDMETHODCALLTYPE get_kind(ICoreWebView2ProcessFailedEventArgs* s, COREWEBVIEW2_PROCESS_FAILED_KIND* out) {
    *out = static_cast<FailedArgs*>(s)->kind;
    return S_OK;
  }
  static constexpr ICoreWebView2ProcessFailedEventArgsVtbl table{qi, add_ref, release, get_kind};
  explicit FailedArgs(int k)
      : ICoreWebView2ProcessFailedEventArgs{&table}, kind(static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(k)) {}
};

void raise_process_failed(View* view, int kind) {
  if (view->closed || view->dead) return;
  log("ProcessFailed " + std::to_string(kind));
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) view->dead = true;
  if (!view->on_failed) return;
  auto* args = new FailedArgs(kind);
  auto* handler = view->on_failed;
  handler->lpVtbl->AddRef(handler);
  handler->lpVtbl->Invoke(handler, view, args);
  handler->lpVtbl->Release(handler);
  FailedArgs::release(args);
}

void after_log(const std::string& line) {
  const Stress& s = stress();
  static bool failed = false;
  if (s.failed_kind >= 0 && !failed && line.find(s.failed_after) != std::string::npos && newest_view()) {
    failed = true;
    View* view = newest_view();
    ++view->refs;
    auto raise = [view, kind = s.failed_kind] {
      raise_process_failed(view, kind);
      View::release(view);
    };
    // Inside a call from the shell the event waits for the message loop, as a real one would.
    if (runtime_events() > 0 && shell_calls() == 0)
      raise();
    else
      later(0, raise);
  }
  static unsigned seen = 0;
  // Closed from the message loop, as a user's click comes: the line may be written before
  // the window it concerns is known here.
  if (!s.close_after.empty() && line.find(s.close_after) != std::string::npos && ++seen == s.close_count)
    later(0, [] { PostMessageW(newest_parent(), WM_CLOSE, 0, 0); });
}

void simulate_navigation(View* view, const std::string& script) {
  const std::string call = "window.location.replace('";
  const auto from = script.find(call);
  if (from == std::string::npos) return;
  const auto to = script.find("')", from + call.size());
  if (to == std::string::npos) return;
  const std::string url = script.substr(from + call.size(), to - from - call.size());
  ++view->refs;
  later(30, [view, url] {
    if (!view->closed && !view->dead) {
      view->source.assign(url.begin(), url.end());
      log("Navigated " + url);
      if (!view->dead && view->on_completed) {
        view->on_completed->lpVtbl->Invoke(view->on_completed, view, nullptr);
        log("NavigationCompleted " + url);
      }
    }
    View::release(view);
  });
}

// One web view creation under way. The runtime hosts each web view in a child window of its
// own inside the parent; when the parent is destroyed first, that child's end answers the
// creation with E_ABORT.
struct PendingController {
  HWND parent = nullptr;
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler = nullptr;  // one reference
  bool answered = false;
};
std::map<HWND, std::shared_ptr<PendingController>>& pending_by_host() {
  static std::map<HWND, std::shared_ptr<PendingController>> all;
  return all;
}

void answer(PendingController& p, HRESULT hr, ICoreWebView2Controller* controller) {
  if (p.answered) return;
  p.answered = true;
  char text[64];
  std::snprintf(text, sizeof text, "ControllerCompleted 0x%08lX", static_cast<unsigned long>(hr));
  log(text);
  auto* handler = p.handler;
  p.handler = nullptr;
  handler->lpVtbl->Invoke(handler, hr, controller);
  if (stress().answer_twice) handler->lpVtbl->Invoke(handler, E_ABORT, nullptr);
  handler->lpVtbl->Release(handler);
}

LRESULT CALLBACK host_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCDESTROY) {
    auto it = pending_by_host().find(hwnd);
    if (it != pending_by_host().end()) {
      auto pending = std::move(it->second);
      pending_by_host().erase(it);
      if (!pending->answered) log("ParentDestroyed while the web view was being created");
      answer(*pending, E_ABORT, nullptr);
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND create_host_window(HWND parent) {
  static const ATOM registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = host_procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VynFakeWebViewHost";
    return RegisterClassW(&wc);
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, L"VynFakeWebViewHost", L"", WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

HRESULT start_controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  auto pending = std::make_shared<PendingController>();
  pending->parent = parent;
  handler->lpVtbl->AddRef(handler);
  pending->handler = handler;
  newest_parent() = parent;
  if (HWND host = create_host_window(parent)) pending_by_host()[host] = pending;
  const std::string delay = env("VYN_FAKE_WEBVIEW2_CONTROLLER_DELAY_MS");
  later(delay.empty() ? 50 : std::stoul(delay), [pending] {
    if (pending->answered) return;
    if (!IsWindow(pending->parent)) return answer(*pending, E_ABORT, nullptr);
    static unsigned failures = 0;
    if (failures < stress().controller_failures) {
      ++failures;
      return answer(*pending, stress().controller_failure, nullptr);
    }
    auto* controller = new Controller(pending->parent);
    if (View* old = std::exchange(newest_view(), controller->view)) View::release(old);
    ++controller->view->refs;
    answer(*pending, S_OK, controller);
    Controller::release(controller);
  });
  return S_OK;
}

// An object that is the environment only when asked for it by QueryInterface; its own
// environment slots are empty, so a shell that skips the question crashes.
struct EnvironmentFront : ICoreWebView2Environment {
  ICoreWebView2Environment* inner;
  ULONG refs = 1;
  static HRESULT STDMETHODCALLTYPE qi(ICoreWebView2Environment* s, REFIID iid, void** out) {
    auto* self = static_cast<EnvironmentFront*>(s);
    if (IsEqualGUID(iid, IID_ICoreWebView2Environment)) {
      log("QueryInterface ICoreWebView2Environment on the created environment");
      self->inner->lpVtbl->AddRef(self->inner);
      *out = self->inner;
      return S_OK;
    }
    if (IsEqualGUID(iid, IID_IUnknown)) {
      ++self->refs;
      *out = self;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE add_ref(ICoreWebView2Environment* s) { return ++static_cast<EnvironmentFront*>(s)->refs; }
  static ULONG STDMETHODCALLTYPE release(ICoreWebView2Environment* s) {
    auto* self = static_cast<EnvironmentFront*>(s);
    const ULONG left = --self->refs;
    if (left == 0) {
      self->inner->lpVtbl->Release(self->inner);
      delete self;
    }
    return left;
  }
  static constexpr ICoreWebView2EnvironmentVtbl table{qi, add_ref, release, nullptr, nullptr};
  explicit EnvironmentFront(ICoreWebView2Environment* e) : ICoreWebView2Environment{&table}, inner(e) {
    inner->lpVtbl->AddRef(inner);
  }
};

// A message box of this thread, answered the way a user would: its title and text noted,
// then OK. Looked for every 100 ms from the message loop, the message box's own included.
BOOL CALLBACK longest_static_text(HWND child, LPARAM found) {
  wchar_t kind[16] = L"";
  GetClassNameW(child, kind, 16);
  wchar_t text[1024] = L"";
  if (lstrcmpiW(kind, L"Static") == 0 && GetWindowTextW(child, text, 1024) > 0) {
    auto* longest = reinterpret_cast<std::wstring*>(found);
    if (wcslen(text) > longest->size()) *longest = text;
  }
  return TRUE;
}
BOOL CALLBACK answer_if_message_box(HWND hwnd, LPARAM) {
  wchar_t kind[16] = L"";
  GetClassNameW(hwnd, kind, 16);
  if (wcscmp(kind, L"#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
  wchar_t title[256] = L"";
  GetWindowTextW(hwnd, title, 256);
  std::wstring text;
  EnumChildWindows(hwnd, longest_static_text, reinterpret_cast<LPARAM>(&text));
  std::string line = "MessageBox " + utf8(title) + " | " + utf8(text.c_str());
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  log(line);
  PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
  return TRUE;
}
void CALLBACK look_for_message_boxes(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), answer_if_message_box, 0);
}

ICoreWebView2Environment* hand_over_environment(ICoreWebView2Environment* environment) {
  if (stress().answer_message_boxes) SetTimer(nullptr, 0, 100, look_for_message_boxes);
  if (stress().environment_via_query) return new EnvironmentFront(environment);
  environment->lpVtbl->AddRef(environment);
  return environment;
}

// ==== end of the runtime under stress ====

}  // namespace

// Built once more without this export, as a DLL of the loader's name that is no loader.
#ifndef VYN_FAKE_WEBVIEW2_WITHOUT_LOADER_EXPORT
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR profile, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log("CreateCoreWebView2EnvironmentWithOptions browser=" + utf8(browser_folder) + " profile=" + utf8(profile) +
      " options=" + (options ? "set" : "null") + " apartment=" +
      apartment());
  return create(handler);
}
#endif

// The first argument is a one-byte flag: Microsoft's loader sets its low byte only.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool flag, int kind, PCWSTR profile, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log("CreateWebViewEnvironmentWithOptionsInternal flag=" + std::to_string(int{flag}) + " kind=" + std::to_string(kind) +
      " profile=" + utf8(profile) + " options=" + (options ? "set" : "null") + " apartment=" +
      apartment());
  return create(handler);
}
