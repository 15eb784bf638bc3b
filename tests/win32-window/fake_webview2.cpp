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
// Navigations follow ICoreWebView2's documented order: NavigationStarting; when the shell
// cancels it, NavigationCompleted with IsSuccess FALSE and OPERATION_CANCELED and the
// document stays; otherwise ContentLoading of the new document, its resources, and
// NavigationCompleted with IsSuccess TRUE.
// Requests of the page: after the hand-over (or once a log line holds
// VYN_FAKE_WEBVIEW2_PAGE_REQUESTS_ON), the space-separated items of
// VYN_FAKE_WEBVIEW2_PAGE_REQUESTS are raised in order: "new-window:<uri>" as
// NewWindowRequested from a click, "popup:<uri>" as one from a script with no click,
// "navigate:<uri>" as a top-level navigation, "download:<uri>" and "no-content:<uri>" as
// navigations that end in a download or a 204 answer, each logged with the shell's answer.
// On request it also misbehaves the ways a real runtime can (see the block "A runtime
// under stress").
#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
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
  unsigned failed_times = 1;
  unsigned unresponsive_every_ms = 2000;
  int hang_ms = -1;  // -1: until the view is closed
  int input_at_ms = -1;  // -1: the user gives the hung page no input
  std::string error_page = "first";
  int then_kind = -1;
  std::string then_after;
  bool without_environment5 = false;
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
std::vector<View*>& live_views();
struct Environment;
HRESULT start_controller(Environment* environment, HWND parent,
                         ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
ICoreWebView2Environment* hand_over_environment(ICoreWebView2Environment* environment);
// Browser processes: each environment is bound to one, the profile held by one at a time.
struct Browser;
std::shared_ptr<Browser> browser_for(Environment* environment);
void view_closed(View* view);
UINT32 pid_of(const Browser& browser);
// The shell's Navigate of a view whose render process exited: whether the runtime cuts it
// short (its error page comes after it, or the navigation is cancelled).
bool cut_short(View* view, const std::wstring& uri);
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

// ---- How navigations end, and new documents. ----

struct CompletedArgs : ICoreWebView2NavigationCompletedEventArgs {
  FAKE_UNKNOWN(CompletedArgs, ICoreWebView2NavigationCompletedEventArgs, IID_ICoreWebView2NavigationCompletedEventArgs);
  BOOL success;
  COREWEBVIEW2_WEB_ERROR_STATUS status;
  UINT64 id;
  static HRESULT STDMETHODCALLTYPE get_success(ICoreWebView2NavigationCompletedEventArgs* s, BOOL* out) {
    return *out = static_cast<CompletedArgs*>(s)->success, S_OK;
  }
  static HRESULT STDMETHODCALLTYPE get_status(ICoreWebView2NavigationCompletedEventArgs* s, COREWEBVIEW2_WEB_ERROR_STATUS* out) {
    return *out = static_cast<CompletedArgs*>(s)->status, S_OK;
  }
  static HRESULT STDMETHODCALLTYPE get_id(ICoreWebView2NavigationCompletedEventArgs* s, UINT64* out) {
    return *out = static_cast<CompletedArgs*>(s)->id, S_OK;
  }
  static constexpr ICoreWebView2NavigationCompletedEventArgsVtbl table{qi, add_ref, release, get_success, get_status, get_id};
  CompletedArgs(BOOL ok, COREWEBVIEW2_WEB_ERROR_STATUS st, UINT64 n)
      : ICoreWebView2NavigationCompletedEventArgs{&table}, success(ok), status(st), id(n) {}
};

struct LoadingArgs : ICoreWebView2ContentLoadingEventArgs {
  FAKE_UNKNOWN(LoadingArgs, ICoreWebView2ContentLoadingEventArgs, IID_ICoreWebView2ContentLoadingEventArgs);
  BOOL error_page;
  UINT64 id;
  static HRESULT STDMETHODCALLTYPE get_error_page(ICoreWebView2ContentLoadingEventArgs* s, BOOL* out) {
    return *out = static_cast<LoadingArgs*>(s)->error_page, S_OK;
  }
  static HRESULT STDMETHODCALLTYPE get_id(ICoreWebView2ContentLoadingEventArgs* s, UINT64* out) {
    return *out = static_cast<LoadingArgs*>(s)->id, S_OK;
  }
  static constexpr ICoreWebView2ContentLoadingEventArgsVtbl table{qi, add_ref, release, get_error_page, get_id};
  LoadingArgs(BOOL e, UINT64 n) : ICoreWebView2ContentLoadingEventArgs{&table}, error_page(e), id(n) {}
};

UINT64 next_navigation_id() {
  static UINT64 id = 0;
  return ++id;
}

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
  // ICoreWebView2NavigationStartingEventArgs::get_IsUserInitiated / get_IsRedirected:
  // whether a user gesture started it, whether it follows a redirect (raised again with the
  // same navigation id for the address redirected to). Navigate and a script's navigation
  // are neither.
  BOOL user = FALSE;
  BOOL redirected = FALSE;
  static HRESULT STDMETHODCALLTYPE get_user(ICoreWebView2NavigationStartingEventArgs* s, BOOL* out) {
    return *out = static_cast<NavigationStartingArgs*>(s)->user, S_OK;
  }
  static HRESULT STDMETHODCALLTYPE get_redirected(ICoreWebView2NavigationStartingEventArgs* s, BOOL* out) {
    return *out = static_cast<NavigationStartingArgs*>(s)->redirected, S_OK;
  }
  static constexpr ICoreWebView2NavigationStartingEventArgsVtbl table{
      .QueryInterface = qi, .AddRef = add_ref, .Release = release, .get_Uri = get_uri,
      .get_IsUserInitiated = get_user, .get_IsRedirected = get_redirected, .put_Cancel = put_cancel};
  NavigationStartingArgs(std::wstring u, BOOL by_user, BOOL after_redirect)
      : ICoreWebView2NavigationStartingEventArgs{&table}, uri(std::move(u)), user(by_user), redirected(after_redirect) {}
};

// ICoreWebView2LaunchingExternalUriSchemeEventArgs: raised after NavigationStarting of an
// address whose scheme a desktop program is registered for; unless cancelled, the runtime
// asks the user and starts that program.
struct LaunchingArgs : ICoreWebView2LaunchingExternalUriSchemeEventArgs {
  FAKE_UNKNOWN(LaunchingArgs, ICoreWebView2LaunchingExternalUriSchemeEventArgs,
               IID_ICoreWebView2LaunchingExternalUriSchemeEventArgs);
  std::wstring uri;
  BOOL user = FALSE;
  BOOL cancel = FALSE;
  static HRESULT STDMETHODCALLTYPE get_uri(ICoreWebView2LaunchingExternalUriSchemeEventArgs* s, LPWSTR* out) {
    const auto& uri = static_cast<LaunchingArgs*>(s)->uri;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((uri.size() + 1) * sizeof(wchar_t)));
    wcscpy(*out, uri.c_str());
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE get_user(ICoreWebView2LaunchingExternalUriSchemeEventArgs* s, BOOL* out) {
    return *out = static_cast<LaunchingArgs*>(s)->user, S_OK;
  }
  static HRESULT STDMETHODCALLTYPE get_cancel(ICoreWebView2LaunchingExternalUriSchemeEventArgs* s, BOOL* out) {
    return *out = static_cast<LaunchingArgs*>(s)->cancel, S_OK;
  }
  static HRESULT STDMETHODCALLTYPE put_cancel(ICoreWebView2LaunchingExternalUriSchemeEventArgs* s, BOOL cancel) {
    static_cast<LaunchingArgs*>(s)->cancel = cancel;
    return S_OK;
  }
  static constexpr ICoreWebView2LaunchingExternalUriSchemeEventArgsVtbl table{
      .QueryInterface = qi, .AddRef = add_ref, .Release = release, .get_Uri = get_uri,
      .get_IsUserInitiated = get_user, .get_Cancel = get_cancel, .put_Cancel = put_cancel};
  LaunchingArgs(std::wstring u, BOOL by_user)
      : ICoreWebView2LaunchingExternalUriSchemeEventArgs{&table}, uri(std::move(u)), user(by_user) {}
};

// put_NewWindow stays null: a shell that hands the runtime a window of its own crashes the run.
struct NewWindowArgs : ICoreWebView2NewWindowRequestedEventArgs {
  FAKE_UNKNOWN(NewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs, IID_ICoreWebView2NewWindowRequestedEventArgs);
  std::wstring uri;
  BOOL handled = FALSE;
  BOOL user = FALSE;
  static HRESULT STDMETHODCALLTYPE get_user(ICoreWebView2NewWindowRequestedEventArgs* s, BOOL* out) {
    return *out = static_cast<NewWindowArgs*>(s)->user, S_OK;
  }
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
      .QueryInterface = qi, .AddRef = add_ref, .Release = release, .get_Uri = get_uri, .put_Handled = put_handled,
      .get_IsUserInitiated = get_user};
  NewWindowArgs(std::wstring u, BOOL from_user)
      : ICoreWebView2NewWindowRequestedEventArgs{&table}, uri(std::move(u)), user(from_user) {}
};

// The handlers the shell registered for the page's requests, and the raising of them.
struct PageRequests {
  ICoreWebView2NavigationStartingEventHandler* on_starting = nullptr;
  ICoreWebView2NavigationStartingEventHandler* on_frame_starting = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* on_new_window = nullptr;

  ICoreWebView2LaunchingExternalUriSchemeEventHandler* on_launching = nullptr;

  // True when the navigation may go ahead. Without a handler nothing is cancelled.
  bool navigation_starting(ICoreWebView2* view, const std::wstring& uri, bool user = false, bool redirected = false) {
    return raise_starting(on_starting, "NavigationStarting ", view, uri, user, redirected);
  }
  // ICoreWebView2::add_FrameNavigationStarting: a child frame asks to navigate; the same
  // arguments as NavigationStarting, and put_Cancel keeps the frame where it was.
  bool frame_navigation_starting(ICoreWebView2* view, const std::wstring& uri, bool user) {
    return raise_starting(on_frame_starting, "FrameNavigationStarting ", view, uri, user, false);
  }
  bool raise_starting(ICoreWebView2NavigationStartingEventHandler* handler, const std::string& event, ICoreWebView2* view,
                      const std::wstring& uri, bool user, bool redirected) {
    auto* args = new NavigationStartingArgs(uri, user, redirected);
    if (handler) handler->lpVtbl->Invoke(handler, view, args);
    const bool cancelled = args->cancel;
    log(event + utf8(uri.c_str()) + (user ? " user=1" : "") + (redirected ? " redirected=1" : "") +
        " cancel=" + std::to_string(cancelled));
    NavigationStartingArgs::release(args);
    return !cancelled;
  }
  // An address the runtime does not show itself but hands to the desktop program registered
  // for its scheme (mailto:, ms-msdt:): after NavigationStarting, LaunchingExternalUriScheme
  // on ICoreWebView2_18; unless that is cancelled, the runtime's "open this app?" prompt,
  // taken here as the user's yes, starts the program (ShellExecute, as the desktop does).
  static bool external(const std::wstring& uri) {
    const auto colon = uri.find(L':');
    if (colon == std::wstring::npos) return false;
    std::wstring scheme = uri.substr(0, colon);
    for (auto& c : scheme) c = towlower(c);
    for (const wchar_t* shown : {L"http", L"https", L"file", L"about", L"data", L"blob"})
      if (scheme == shown) return false;
    return true;
  }
  void launch_external(ICoreWebView2* view, const std::wstring& uri, bool user) {
    auto* args = new LaunchingArgs(uri, user);
    if (on_launching) on_launching->lpVtbl->Invoke(on_launching, view, args);
    const bool cancelled = args->cancel;
    log("LaunchingExternalUriScheme " + utf8(uri.c_str()) + " cancel=" + std::to_string(cancelled));
    LaunchingArgs::release(args);
    if (!cancelled) ShellExecuteW(nullptr, L"open", uri.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  // ICoreWebView2NewWindowRequestedEventArgs::get_IsUserInitiated: TRUE for a click or a
  // key, FALSE for window.open from a script with no user gesture.
  void new_window_requested(ICoreWebView2* view, const std::wstring& uri, bool user) {
    auto* args = new NewWindowArgs(uri, user);
    if (on_new_window) on_new_window->lpVtbl->Invoke(on_new_window, view, args);
    log("NewWindowRequested " + utf8(uri.c_str()) + " user=" + std::to_string(user) + " handled=" +
        std::to_string(args->handled));
    NewWindowArgs::release(args);
  }
  // The items of VYN_FAKE_WEBVIEW2_PAGE_REQUESTS, in order.
  void raise_listed(View* view);
  void drop() {
    if (on_starting) on_starting->lpVtbl->Release(on_starting);
    if (on_frame_starting) on_frame_starting->lpVtbl->Release(on_frame_starting);
    if (on_new_window) on_new_window->lpVtbl->Release(on_new_window);
    if (on_launching) on_launching->lpVtbl->Release(on_launching);
    on_launching = nullptr;
    on_starting = nullptr;
    on_frame_starting = nullptr;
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
  Environment* environment = nullptr;  // one reference
  std::wstring filter;
  ICoreWebView2WebResourceRequestedEventHandler* on_request = nullptr;
  ICoreWebView2NavigationCompletedEventHandler* on_completed = nullptr;
  ICoreWebView2ContentLoadingEventHandler* on_loading = nullptr;
  PageRequests page_requests;
  bool closed = false;
  // The runtime under stress: what the view shows, and its process-failure listener. A
  // view whose browser process died answers nothing any more; one whose render process
  // exited shows the runtime's error page; a hung one runs no script until it answers.
  std::wstring source;
  ICoreWebView2ProcessFailedEventHandler* on_failed = nullptr;
  bool dead = false;
  bool error_page = false;
  bool hung = false;
  std::vector<std::string> held_by_hang;
  // The browser process it runs on; after a render process exit, what the runtime still
  // does to the shell's next navigation (see cut_short).
  std::shared_ptr<Browser> browser;
  bool error_page_due = false;
  bool cancel_next_navigation = false;
  ICoreWebView2SourceChangedEventHandler* on_source = nullptr;

  static HRESULT STDMETHODCALLTYPE get_settings(ICoreWebView2*, ICoreWebView2Settings** out) {
    *out = reinterpret_cast<ICoreWebView2Settings*>(static_cast<ICoreWebView2Settings4*>(new Settings));
    return S_OK;
  }
  bool live() const { return !closed && !dead; }
  // ICoreWebView2::add_ContentLoading: raised for a new document before any of it loads,
  // IsErrorPage TRUE for the runtime's own error page.
  void content_loading(bool is_error_page, UINT64 id) {
    log(std::string("ContentLoading ") + (is_error_page ? "(error page) " : "") + utf8(source.c_str()));
    if (!on_loading) return;
    auto* args = new LoadingArgs(is_error_page, id);
    on_loading->lpVtbl->Invoke(on_loading, this, args);
    LoadingArgs::release(args);
  }
  // ICoreWebView2::add_NavigationCompleted: raised for every top-level navigation, also
  // those that were cancelled or did not replace the document.
  void completed(const std::wstring& page, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id) {
    log("NavigationCompleted " + utf8(page.c_str()) +
        (success ? "" : " success=0 status=" + std::to_string(static_cast<int>(status))));
    if (!on_completed || !live()) return;
    auto* args = new CompletedArgs(success, status, id);
    on_completed->lpVtbl->Invoke(on_completed, this, args);
    CompletedArgs::release(args);
  }
  enum class Ending { document, download, no_content };
  // One top-level navigation, from the message loop. `serve`: the page and a missing
  // image are asked of the shell's resource handler (the shell's own Navigate).
  // `user`: a click started it; `redirect_to`: the server answers it with a redirect there.
  void run_navigation(const std::wstring& first, Ending ending, bool serve, bool user = false,
                      const std::wstring& redirect_to = L"") {
    if (!live()) return;
    const UINT64 id = next_navigation_id();
    std::wstring page = first;
    bool allowed = page_requests.navigation_starting(this, page, user);
    if (allowed && !redirect_to.empty() && live()) {
      page = redirect_to;
      allowed = page_requests.navigation_starting(this, page, user, true);
    }
    if (!allowed) {
      // put_Cancel(TRUE): NavigationCompleted follows with IsSuccess FALSE and
      // COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED; the document stays.
      return completed(page, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, id);
    }
    if (PageRequests::external(page)) {
      // No new document, whatever the launch: NavigationCompleted with IsSuccess FALSE and
      // CONNECTION_ABORTED (ICoreWebView2_18::add_LaunchingExternalUriScheme).
      page_requests.launch_external(this, page, user);
      return completed(page, false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, id);
    }
    if (ending != Ending::document) {
      // A download or an answer with no content (204) leaves the document where it is: no
      // ContentLoading, and NavigationCompleted with IsSuccess FALSE (a download reports
      // CONNECTION_ABORTED).
      return completed(page, false,
                       ending == Ending::download ? COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED
                                                  : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN,
                       id);
    }
    // SourceChanged comes after NavigationStarting and before ContentLoading, and only
    // when the address changes (learn.microsoft.com/microsoft-edge/webview2/concepts/
    // navigation-events; ICoreWebView2::get_Source).
    const bool moved = source != page;
    source = page;
    error_page = false;
    if (!serve) log("Navigated " + utf8(page.c_str()));
    if (moved) source_changed(true);
    content_loading(false, id);
    if (serve && live()) request(page, true);
    if (serve && live()) request(page.substr(0, page.rfind(L'/')) + L"/not-there.png", false);
    if (live()) completed(page, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, id);
  }
  // What a page load asks of the shell: the document itself, then something that is not
  // there, and then the news that loading has finished.
  static HRESULT STDMETHODCALLTYPE navigate(ICoreWebView2* s, LPCWSTR uri) {
    auto* self = static_cast<View*>(s);
    ShellCall call;
    if (self->dead) return log("Navigate on a dead view " + utf8(uri)), HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    log("Navigate " + utf8(uri));
    if (cut_short(self, uri)) return S_OK;
    ++self->refs;
    later(30, [self, page = std::wstring(uri)] {
      self->run_navigation(page, Ending::document, true);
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
    // A hung renderer runs the script once it answers again, if ever.
    if (self->hung) return self->held_by_hang.push_back(text), log("ExecuteScript held by a hung page " + text), S_OK;
    // The runtime's error page after a renderer exit: the script runs there, to no use.
    if (self->error_page) return log("ExecuteScript in the error page " + text), S_OK;
    self->run_script(text);
    return S_OK;
  }
  void run_script(const std::string& text) {
    log("ExecuteScript " + text);
    const std::string close_on = env("VYN_FAKE_WEBVIEW2_CLOSE_ON");
    const bool close = !close_on.empty() && text.find(close_on) != std::string::npos;
    const std::wstring address = replaced_location(text);
    if (address.empty()) {
      if (close) later(100, [hwnd = parent] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
      return;
    }
    // window.location.replace: a navigation of the page's own. The page's requests come
    // from the service's page, so after it; the window closes only once they are answered.
    ++refs;
    later(30, [this, address, close] {
      run_navigation(address, Ending::document, false);
      if (live() && env("VYN_FAKE_WEBVIEW2_PAGE_REQUESTS_ON").empty()) page_requests.raise_listed(this);
      if (close) later(100, [hwnd = parent] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
      release(this);
    });
  }
  static HRESULT STDMETHODCALLTYPE add_content_loading(ICoreWebView2* s, ICoreWebView2ContentLoadingEventHandler* h,
                                                       EventRegistrationToken* token) {
    auto* self = static_cast<View*>(s);
    h->lpVtbl->AddRef(h);
    self->on_loading = h;
    token->value = 5;
    log("add_ContentLoading");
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
  // ICoreWebView2::add_FrameNavigationStarting: navigations of the page's frames, which
  // this stand-in's pages have none of; the handler is held as the runtime holds it.
  static HRESULT STDMETHODCALLTYPE add_frame_navigation_starting(ICoreWebView2* s,
                                                                 ICoreWebView2NavigationStartingEventHandler* h,
                                                                 EventRegistrationToken* token) {
    h->lpVtbl->AddRef(h);
    static_cast<View*>(s)->page_requests.on_frame_starting = h;
    token->value = 7;
    log("add_FrameNavigationStarting");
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
  // ICoreWebView2::get_BrowserProcessId: "the process ID of the browser process that hosts
  // the WebView".
  static HRESULT STDMETHODCALLTYPE get_browser_pid(ICoreWebView2* s, UINT32* out) {
    *out = pid_of(*static_cast<View*>(s)->browser);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE add_source_changed(ICoreWebView2* s, ICoreWebView2SourceChangedEventHandler* h,
                                                      EventRegistrationToken* token) {
    auto* self = static_cast<View*>(s);
    h->lpVtbl->AddRef(h);
    if (self->on_source) self->on_source->lpVtbl->Release(self->on_source);
    self->on_source = h;
    token->value = 8;
    log("add_SourceChanged");
    return S_OK;
  }
  // ICoreWebView2::add_SourceChanged, with ICoreWebView2SourceChangedEventArgs::
  // get_IsNewDocument.
  void source_changed(bool new_document);
  // A move within the document (a fragment, history.pushState): SourceChanged with
  // IsNewDocument FALSE, and no NavigationStarting, ContentLoading or NavigationCompleted
  // (learn.microsoft.com/microsoft-edge/webview2/concepts/navigation-events).
  void same_document(const std::wstring& page) {
    if (!live() || page == source) return;
    source = page;
    source_changed(false);
    log("Moved within the document to " + utf8(page.c_str()));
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
  // ICoreWebView2_18 (runtimes from 1.0.1823 on): LaunchingExternalUriScheme. A part of
  // the view that counts its references with it.
  struct Eighteen : ICoreWebView2_18 {
    View* outer;
  } eighteen;
  static HRESULT STDMETHODCALLTYPE view_qi(ICoreWebView2* s, REFIID iid, void** out) {
    auto* self = static_cast<View*>(s);
    if (!IsEqualGUID(iid, IID_ICoreWebView2_18)) return qi(s, iid, out);
    *out = &self->eighteen;
    add_ref(s);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE eighteen_qi(ICoreWebView2_18* s, REFIID iid, void** out) {
    return view_qi(static_cast<Eighteen*>(s)->outer, iid, out);
  }
  static ULONG STDMETHODCALLTYPE eighteen_add_ref(ICoreWebView2_18* s) { return add_ref(static_cast<Eighteen*>(s)->outer); }
  static ULONG STDMETHODCALLTYPE eighteen_release(ICoreWebView2_18* s) { return release(static_cast<Eighteen*>(s)->outer); }
  static HRESULT STDMETHODCALLTYPE add_launching(ICoreWebView2_18* s, ICoreWebView2LaunchingExternalUriSchemeEventHandler* h,
                                                 EventRegistrationToken* token) {
    auto& requests = static_cast<Eighteen*>(s)->outer->page_requests;
    h->lpVtbl->AddRef(h);
    if (requests.on_launching) requests.on_launching->lpVtbl->Release(requests.on_launching);
    requests.on_launching = h;
    token->value = 8;
    log("add_LaunchingExternalUriScheme");
    return S_OK;
  }
  static constexpr ICoreWebView2_18Vtbl eighteen_table{
      .QueryInterface = eighteen_qi, .AddRef = eighteen_add_ref, .Release = eighteen_release,
      .add_LaunchingExternalUriScheme = add_launching};
  static constexpr ICoreWebView2Vtbl table{
      .QueryInterface = view_qi, .AddRef = add_ref, .Release = release, .get_Settings = get_settings,
      .get_Source = get_source,
      .Navigate = navigate, .add_NavigationStarting = add_navigation_starting,
      .add_ContentLoading = add_content_loading, .add_SourceChanged = add_source_changed,
      .add_NavigationCompleted = add_navigation_completed,
      .add_FrameNavigationStarting = add_frame_navigation_starting, .add_ProcessFailed = add_process_failed,
      .ExecuteScript = execute_script, .get_BrowserProcessId = get_browser_pid,
      .add_NewWindowRequested = add_new_window_requested,
      .add_WebResourceRequested = add_web_resource_requested, .AddWebResourceRequestedFilter = add_filter};
  View(HWND p, Environment* e);
  ~View();
  void drop_handlers() {
    closed = true;
    held_by_hang.clear();
    if (on_request) on_request->lpVtbl->Release(on_request);
    if (on_completed) on_completed->lpVtbl->Release(on_completed);
    if (on_loading) on_loading->lpVtbl->Release(on_loading);
    on_loading = nullptr;
    if (on_failed) on_failed->lpVtbl->Release(on_failed);
    if (on_source) on_source->lpVtbl->Release(on_source);
    on_source = nullptr;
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
    view_closed(static_cast<Controller*>(s)->view);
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
  Controller(HWND parent, Environment* environment)
      : ICoreWebView2Controller{&table}, view(new View(parent, environment)) {}
  ~Controller() { View::release(view); }
};

std::string window_title(HWND hwnd) {
  wchar_t title[256] = L"";
  GetWindowTextW(hwnd, title, 256);
  return utf8(title);
}

std::string awareness_name(DPI_AWARENESS_CONTEXT context) {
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

// The window's awareness, then the process's default awareness, which its threads and so
// its windows are made with. Windows gives a window the context of the thread that made
// it, so a process that asked for version 2 reads version 2 in both. Wine 10 keeps only
// the awareness for a window (version 1 is what it then reports) while the process and its
// threads do read version 2. GetDpiAwarenessContextForProcess came with Windows 10 1803.
std::string awareness(HWND hwnd) {
  std::string text = awareness_name(GetWindowDpiAwarenessContext(hwnd));
  using ForProcessFn = DPI_AWARENESS_CONTEXT(WINAPI*)(HANDLE);
  const auto for_process = reinterpret_cast<ForProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiAwarenessContextForProcess")));
  if (for_process) text += " process=" + awareness_name(for_process(GetCurrentProcess()));
  return text;
}

// Every window this process has made so far, top-level and message-only, with the DPI
// awareness it was made with: a record for the test, not a behaviour of the runtime. A
// window keeps the awareness its thread had when it was made, so one made before the
// process set its awareness stays unaware.
[[maybe_unused]] std::string process_windows() {
  std::vector<HWND> found;
  const DWORD self = GetCurrentProcessId();
  const auto ours = [self](HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid == self;
  };
  for (HWND h = nullptr; (h = FindWindowExW(HWND_MESSAGE, h, nullptr, nullptr));)
    if (ours(h)) found.push_back(h);
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
    if (ours(h)) found.push_back(h);
  std::string text = std::to_string(found.size());
  for (HWND h : found) {
    wchar_t name[128] = L"";
    GetClassNameW(h, name, 128);
    text += " | " + utf8(name) + " " + awareness_name(GetWindowDpiAwarenessContext(h));
  }
  return text;
}

std::vector<Environment*>& all_environments() {
  static std::vector<Environment*> all;
  return all;
}

// The environment answers as ICoreWebView2Environment and, unless told to act as a
// runtime from before it, as ICoreWebView2Environment5 (BrowserProcessExited).
struct Environment : ICoreWebView2Environment {
  ULONG refs = 1;
  struct Five : ICoreWebView2Environment5 {
    Environment* outer;
  } five;
  // The browser process it is bound to: the one that held the profile when it was made,
  // or, once that one has gone, the next one a web view of it started.
  std::shared_ptr<Browser> browser;
  ICoreWebView2BrowserProcessExitedEventHandler* on_exit = nullptr;

  static HRESULT STDMETHODCALLTYPE qi(ICoreWebView2Environment* s, REFIID iid, void** out) {
    auto* self = static_cast<Environment*>(s);
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_ICoreWebView2Environment)) {
      *out = self;
    } else if (IsEqualGUID(iid, IID_ICoreWebView2Environment5) && !stress().without_environment5) {
      *out = &self->five;
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ++self->refs;
    return S_OK;
  }
  static ULONG STDMETHODCALLTYPE add_ref(ICoreWebView2Environment* s) { return ++static_cast<Environment*>(s)->refs; }
  static ULONG STDMETHODCALLTYPE release(ICoreWebView2Environment* s) {
    auto* self = static_cast<Environment*>(s);
    const ULONG left = --self->refs;
    if (left == 0) {
      if (self->on_exit) self->on_exit->lpVtbl->Release(self->on_exit);
      std::erase(all_environments(), self);
      delete self;
    }
    return left;
  }
  static HRESULT STDMETHODCALLTYPE five_qi(ICoreWebView2Environment5* s, REFIID iid, void** out) {
    return qi(static_cast<Five*>(s)->outer, iid, out);
  }
  static ULONG STDMETHODCALLTYPE five_add_ref(ICoreWebView2Environment5* s) { return add_ref(static_cast<Five*>(s)->outer); }
  static ULONG STDMETHODCALLTYPE five_release(ICoreWebView2Environment5* s) { return release(static_cast<Five*>(s)->outer); }
  static HRESULT STDMETHODCALLTYPE add_browser_exited(ICoreWebView2Environment5* s,
                                                      ICoreWebView2BrowserProcessExitedEventHandler* h,
                                                      EventRegistrationToken* token) {
    auto* self = static_cast<Five*>(s)->outer;
    h->lpVtbl->AddRef(h);
    if (self->on_exit) self->on_exit->lpVtbl->Release(self->on_exit);
    self->on_exit = h;
    token->value = 7;
    log("add_BrowserProcessExited");
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE create_controller(ICoreWebView2Environment* s, HWND parent,
                                                     ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
    log("CreateCoreWebView2Controller parent=\"" + window_title(parent) + "\" dpi-awareness=" + awareness(parent));
    return start_controller(static_cast<Environment*>(s), parent, h);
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
  static constexpr ICoreWebView2Environment5Vtbl five_table{
      .QueryInterface = five_qi, .AddRef = five_add_ref, .Release = five_release,
      .add_BrowserProcessExited = add_browser_exited};
  Environment() : ICoreWebView2Environment{&table}, five{{&five_table}, this} {
    all_environments().push_back(this);
    browser = browser_for(this);
  }
};

View::View(HWND p, Environment* e)
    : ICoreWebView2{&table}, parent(p), environment(e), browser(e->browser), eighteen{{&eighteen_table}, this} {
  Environment::add_ref(environment);
  live_views().push_back(this);
}
View::~View() {
  std::erase(live_views(), this);
  Environment::release(environment);
}

void PageRequests::raise_listed(View* view) {
  const std::string list = env("VYN_FAKE_WEBVIEW2_PAGE_REQUESTS");
  for (std::size_t at = 0; at < list.size() && view->live();) {
    std::size_t end = list.find(' ', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    at = end + 1;
    const auto colon = item.find(':');
    if (colon == std::string::npos) continue;
    const std::string kind = item.substr(0, colon);
    const std::wstring uri = wide(item.substr(colon + 1));
    if (kind == "new-window") new_window_requested(view, uri, true);
    if (kind == "popup") new_window_requested(view, uri, false);
    if (kind == "navigate") view->run_navigation(uri, View::Ending::document, false);
    // A link the user clicked, in the page or in one of its frames; a navigation the
    // server redirects ("<address>|<redirected to>"); a frame's own navigation.
    if (kind == "click") view->run_navigation(uri, View::Ending::document, false, true);
    if (kind == "redirect" && uri.find(L'|') != std::wstring::npos)
      view->run_navigation(uri.substr(0, uri.find(L'|')), View::Ending::document, false, false,
                           uri.substr(uri.find(L'|') + 1));
    if (kind == "frame" || kind == "frame-click") {
      const bool user = kind == "frame-click";
      if (view->page_requests.frame_navigation_starting(view, uri, user) && PageRequests::external(uri))
        view->page_requests.launch_external(view, uri, user);
    }
    if (kind == "download") view->run_navigation(uri, View::Ending::download, false);
    if (kind == "no-content") view->run_navigation(uri, View::Ending::no_content, false);
    if (kind == "same-document") view->same_document(uri);
  }
}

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

// The taskbar identity the process gave itself before asking for the runtime.
void log_app_user_model_id() {
  PWSTR id = nullptr;
  if (SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&id)) && id) {
    log("AppUserModelID " + utf8(id));
    CoTaskMemFree(id);
  } else {
    log("AppUserModelID none");
  }
}

HRESULT create(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log("Runtime " + own_path());
  log_app_user_model_id();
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
//       web view raises ProcessFailed of that kind, as the runtime documents each:
//       0: the browser process exited: every view of that browser gets the event and
//          answers nothing any more, and its environments raise BrowserProcessExited (kind
//          FAILED, its process id) a moment later; a web view created in one of them
//          afterwards starts a new browser (see "Browser processes");
//       1: the render process exited: the view shows the runtime's error page (its own
//          ContentLoading and NavigationCompleted), in the order
//          VYN_FAKE_WEBVIEW2_ERROR_PAGE names (first, cuts-reload, then-cancelled; see
//          render_exited);
//       2: the render process is unresponsive, for VYN_FAKE_WEBVIEW2_HANG_MS or, unset,
//          until the view is closed; reported only once the user gave it input,
//          VYN_FAKE_WEBVIEW2_INPUT_AT_MS into the hang, and then every
//          VYN_FAKE_WEBVIEW2_UNRESPONSIVE_EVERY_MS (default 2000)
//   VYN_FAKE_WEBVIEW2_PROCESS_FAILED_TIMES=<n>  the above for the first n such lines (default 1)
//   VYN_FAKE_WEBVIEW2_PROCESS_FAILED_THEN=<kind> <text>  once those have come, the first
//       later log line holding <text> sets off a failure of this kind as well
//   VYN_FAKE_WEBVIEW2_WITHOUT_ENVIRONMENT5=1  a runtime from before Environment5: no
//       BrowserProcessExited
//   VYN_FAKE_WEBVIEW2_PAGE_REQUESTS_ON=<text>  the page's requests are raised once a log
//       line holds <text>, instead of after the hand-over
//   VYN_FAKE_WEBVIEW2_CLOSE_AFTER=<n> <text>  the window is closed once the n-th log line
//       holding <text> is written
//   VYN_FAKE_WEBVIEW2_ANSWER_MESSAGE_BOXES=1  a message box of the shell's thread is logged
//       ("MessageBox <title> | <text>") and answered with OK, as a user would
// Always: a browser whose last web view closed ends normally (BrowserProcessExited, kind
// NORMAL, its process id) unless a web view of it comes within a moment; the page request
// "same-document:<uri>" moves the page within its document (SourceChanged only).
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
    if (const std::string times = env("VYN_FAKE_WEBVIEW2_PROCESS_FAILED_TIMES"); !times.empty())
      s.failed_times = static_cast<unsigned>(std::strtoul(times.c_str(), nullptr, 10));
    if (const std::string every = env("VYN_FAKE_WEBVIEW2_UNRESPONSIVE_EVERY_MS"); !every.empty())
      s.unresponsive_every_ms = static_cast<unsigned>(std::strtoul(every.c_str(), nullptr, 10));
    if (const std::string hang = env("VYN_FAKE_WEBVIEW2_HANG_MS"); !hang.empty())
      s.hang_ms = static_cast<int>(std::strtol(hang.c_str(), nullptr, 10));
    if (const std::string input = env("VYN_FAKE_WEBVIEW2_INPUT_AT_MS"); !input.empty())
      s.input_at_ms = static_cast<int>(std::strtol(input.c_str(), nullptr, 10));
    if (const std::string order = env("VYN_FAKE_WEBVIEW2_ERROR_PAGE"); !order.empty()) s.error_page = order;
    if (const std::string then = env("VYN_FAKE_WEBVIEW2_PROCESS_FAILED_THEN"); !then.empty()) {
      auto [kind, text] = count_and_text(then);
      s.then_kind = static_cast<int>(kind);
      s.then_after = text;
    }
    s.without_environment5 = env("VYN_FAKE_WEBVIEW2_WITHOUT_ENVIRONMENT5") == "1";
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

// Every live web view, so that a browser's end reaches all of its views.
std::vector<View*>& live_views() {
  static std::vector<View*> all;
  return all;
}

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

// COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: "a new render process is created
// automatically and navigated to an error page" (learn.microsoft.com/microsoft-edge/
// webview2/reference/win32/icorewebview2processfailedeventargs, COREWEBVIEW2_PROCESS_FAILED_KIND).
// When that error page comes, against the app's own reload (Reload or Navigate, which the
// same page suggests), the documentation leaves open; VYN_FAKE_WEBVIEW2_ERROR_PAGE picks:
//   first: it has finished before the app's reload starts;
//   cuts-reload: it comes once the app's navigation has started, which ends as a navigation
//       replaced by another: NavigationCompleted IsSuccess FALSE, OPERATION_CANCELED, before
//       the error page's ContentLoading and NavigationCompleted (learn.microsoft.com/
//       microsoft-edge/webview2/concepts/navigation-events, "Navigation IDs");
//   then-cancelled: it has finished first, and the app's next navigation is cancelled all
//       the same (COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED).
void show_error_page(View* view) {
  if (!view->live()) return;
  view->error_page = true;
  const UINT64 id = next_navigation_id();
  view->content_loading(true, id);
  view->completed(view->source, false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, id);
}

void render_exited(View* view) {
  raise_process_failed(view, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  const std::string& order = stress().error_page;
  if (order == "cuts-reload") {
    view->error_page_due = true;
    return;
  }
  view->cancel_next_navigation = order == "then-cancelled";
  ++view->refs;
  later(10, [view] {
    show_error_page(view);
    View::release(view);
  });
}

bool cut_short(View* view, const std::wstring& uri) {
  if (!view->error_page_due && !view->cancel_next_navigation) return false;
  const bool error_page_after = std::exchange(view->error_page_due, false);
  view->cancel_next_navigation = false;
  ++view->refs;
  later(30, [view, uri, error_page_after] {
    if (view->live() && view->page_requests.navigation_starting(view, uri)) {
      log("Navigation cut short by the runtime " + utf8(uri.c_str()));
      view->completed(uri, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, next_navigation_id());
      if (error_page_after) show_error_page(view);
    }
    View::release(view);
  });
  return true;
}

// COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: the process "has become
// unresponsive to user input. This is only reported for renderer processes, and will run
// every few seconds until the process becomes responsive again" (learn.microsoft.com/
// dotnet/api/microsoft.web.webview2.core.corewebview2.processfailed). So reports come
// only once the user gave the hung page input (VYN_FAKE_WEBVIEW2_INPUT_AT_MS into the hang;
// never if unset), then every VYN_FAKE_WEBVIEW2_UNRESPONSIVE_EVERY_MS: "a few seconds" is
// not a number, and the tests try intervals below and above the shell's 10 s.
void keep_hanging(View* view, DWORD started) {
  if (!view->live() || !view->hung) return View::release(view), void();
  const DWORD now = GetTickCount() - started;
  const int hang = stress().hang_ms;
  if (hang >= 0 && now >= static_cast<DWORD>(hang)) {
    view->hung = false;
    log("Responsive again");
    for (const auto& script : std::exchange(view->held_by_hang, {})) view->run_script(script);
    return View::release(view), void();
  }
  const int input = stress().input_at_ms;
  const unsigned every = stress().unresponsive_every_ms;
  // The first report comes one interval after the input that went unanswered.
  const bool reported = input >= 0 && now >= static_cast<DWORD>(input) + every;
  if (reported) raise_process_failed(view, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
  DWORD next = input < 0 ? DWORD(-1) : reported ? now + every : static_cast<DWORD>(input) + every;
  if (hang >= 0) next = std::min<DWORD>(next, static_cast<DWORD>(hang));
  // A hang without input and without an end: nothing more is ever reported.
  if (next == DWORD(-1)) return View::release(view), void();
  later(next - now, [view, started] { keep_hanging(view, started); });
}

// ---- Browser processes. ----
// One browser process holds a profile at a time: an environment made while one runs is
// bound to it; a browser ends normally once its last web view is closed, and a web view
// created afterwards in an environment of it starts the next one, which the documentation
// allows: the BrowserProcessExited handler "is called ... even if a new browser process is
// bound to this environment after earlier BrowserProcessExited events are raised"
// (learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2environment5).
struct Browser {
  UINT32 pid;
  enum class Life { running, failing, gone } life = Life::running;
};
UINT32 pid_of(const Browser& browser) { return browser.pid; }

std::shared_ptr<Browser>& profile_browser() {
  static std::shared_ptr<Browser> browser;
  return browser;
}

std::shared_ptr<Browser> browser_for(Environment* environment) {
  auto& current = profile_browser();
  if (!current) {
    static UINT32 next_pid = 4100;
    current = std::make_shared<Browser>(Browser{next_pid += 8});
    log("Browser " + std::to_string(current->pid) + " started");
  }
  if (environment->browser && environment->browser != current)
    log("Browser " + std::to_string(current->pid) + " bound to an environment whose browser " +
        std::to_string(environment->browser->pid) + " exited");
  return current;
}

// ICoreWebView2BrowserProcessExitedEventArgs: get_BrowserProcessExitKind and
// get_BrowserProcessId.
struct ExitedArgs : ICoreWebView2BrowserProcessExitedEventArgs {
  FAKE_UNKNOWN(ExitedArgs, ICoreWebView2BrowserProcessExitedEventArgs, IID_ICoreWebView2BrowserProcessExitedEventArgs);
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind;
  UINT32 pid;
  static HRESULT STDMETHODCALLTYPE get_kind(ICoreWebView2BrowserProcessExitedEventArgs* s,
                                            COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* out) {
    return *out = static_cast<ExitedArgs*>(s)->kind, S_OK;
  }
  static HRESULT STDMETHODCALLTYPE get_pid(ICoreWebView2BrowserProcessExitedEventArgs* s, UINT32* out) {
    return *out = static_cast<ExitedArgs*>(s)->pid, S_OK;
  }
  static constexpr ICoreWebView2BrowserProcessExitedEventArgsVtbl table{qi, add_ref, release, get_kind, get_pid};
  ExitedArgs(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND k, UINT32 p)
      : ICoreWebView2BrowserProcessExitedEventArgs{&table}, kind(k), pid(p) {}
};

// BrowserProcessExited: raised "when the collection of WebView2 Runtime processes for the
// browser process of this environment terminate due to browser process failure or normal
// shutdown (for example, when all associated WebViews are closed), after all resources
// have been released (including the user data folder)", to every environment bound to it
// (learn.microsoft.com/microsoft-edge/webview2/reference/win32/icorewebview2environment5).
void browser_gone(const std::shared_ptr<Browser>& browser, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind) {
  browser->life = Browser::Life::gone;
  if (profile_browser() == browser) profile_browser().reset();
  log("BrowserProcessExited kind=" + std::to_string(static_cast<int>(kind)) + " pid=" + std::to_string(browser->pid));
  for (Environment* environment : std::vector<Environment*>(all_environments())) {
    if (environment->browser != browser || !environment->on_exit) continue;
    Environment::add_ref(environment);
    auto* args = new ExitedArgs(kind, browser->pid);
    auto* handler = environment->on_exit;
    handler->lpVtbl->AddRef(handler);
    handler->lpVtbl->Invoke(handler, environment, args);
    handler->lpVtbl->Release(handler);
    ExitedArgs::release(args);
    Environment::release(environment);
  }
}

// COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: raised for every web view of the
// browser, which "automatically moves to the Closed state"; its processes take a moment
// to wind down before BrowserProcessExited (kind FAILED) says they have.
void browser_failed(const std::shared_ptr<Browser>& browser) {
  if (browser->life != Browser::Life::running) return;
  browser->life = Browser::Life::failing;
  for (View* view : std::vector<View*>(live_views()))
    if (view->browser == browser) raise_process_failed(view, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  later(200, [browser] { browser_gone(browser, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED); });
}

// A browser whose last web view closed shuts down, a moment later, unless a new web view
// of it came meanwhile.
void view_closed(View* view) {
  auto browser = view->browser;
  if (!browser || browser->life != Browser::Life::running) return;
  later(200, [browser] {
    if (browser->life != Browser::Life::running) return;
    for (View* other : live_views())
      if (other->browser == browser && other->live()) return;
    browser_gone(browser, COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL);
  });
}

struct SourceChangedArgs : ICoreWebView2SourceChangedEventArgs {
  FAKE_UNKNOWN(SourceChangedArgs, ICoreWebView2SourceChangedEventArgs, IID_ICoreWebView2SourceChangedEventArgs);
  BOOL new_document;
  static HRESULT STDMETHODCALLTYPE get_new_document(ICoreWebView2SourceChangedEventArgs* s, BOOL* out) {
    return *out = static_cast<SourceChangedArgs*>(s)->new_document, S_OK;
  }
  static constexpr ICoreWebView2SourceChangedEventArgsVtbl table{qi, add_ref, release, get_new_document};
  explicit SourceChangedArgs(BOOL n) : ICoreWebView2SourceChangedEventArgs{&table}, new_document(n) {}
};

void View::source_changed(bool new_document) {
  log(std::string("SourceChanged ") + utf8(source.c_str()) + (new_document ? "" : " (same document)"));
  if (!on_source || !live()) return;
  auto* args = new SourceChangedArgs(new_document);
  on_source->lpVtbl->Invoke(on_source, this, args);
  SourceChangedArgs::release(args);
}

void fail(View* view, int kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return browser_failed(view->browser);
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      return render_exited(view);
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      if (view->hung || !view->live()) return;
      view->hung = true;
      ++view->refs;
      return keep_hanging(view, GetTickCount());
    default:
      return raise_process_failed(view, kind);
  }
}

// The newest web view fails the way `kind` says.
void fail_newest(int kind) {
  View* view = newest_view();
  ++view->refs;
  auto raise = [view, kind] {
    fail(view, kind);
    View::release(view);
  };
  // Inside a call from the shell the event waits for the message loop, as a real one would.
  if (runtime_events() > 0 && shell_calls() == 0)
    raise();
  else
    later(0, raise);
}

void after_log(const std::string& line) {
  const Stress& s = stress();
  static unsigned failures = 0;
  static bool then_raised = false;
  if (s.failed_kind >= 0 && failures < s.failed_times && line.find(s.failed_after) != std::string::npos &&
      newest_view()) {
    ++failures;
    fail_newest(s.failed_kind);
  } else if (s.then_kind >= 0 && !then_raised && failures > 0 && line.find(s.then_after) != std::string::npos &&
             newest_view()) {
    // A failure of another kind, once the first ones have come.
    then_raised = true;
    fail_newest(s.then_kind);
  }
  static bool requests_raised = false;
  if (const std::string on = env("VYN_FAKE_WEBVIEW2_PAGE_REQUESTS_ON");
      !on.empty() && !requests_raised && line.find(on) != std::string::npos && newest_view()) {
    requests_raised = true;
    View* view = newest_view();
    ++view->refs;
    later(0, [view] {
      view->page_requests.raise_listed(view);
      View::release(view);
    });
  }
  static unsigned seen = 0;
  // Closed from the message loop, as a user's click comes: the line may be written before
  // the window it concerns is known here.
  if (!s.close_after.empty() && line.find(s.close_after) != std::string::npos && ++seen == s.close_count)
    later(0, [] { PostMessageW(newest_parent(), WM_CLOSE, 0, 0); });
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

HRESULT start_controller(Environment* environment, HWND parent,
                         ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  auto pending = std::make_shared<PendingController>();
  pending->parent = parent;
  handler->lpVtbl->AddRef(handler);
  pending->handler = handler;
  newest_parent() = parent;
  if (HWND host = create_host_window(parent)) pending_by_host()[host] = pending;
  const std::string delay = env("VYN_FAKE_WEBVIEW2_CONTROLLER_DELAY_MS");
  Environment::add_ref(environment);
  later(delay.empty() ? 50 : std::stoul(delay), [pending, environment] {
    struct Release {
      Environment* e;
      ~Release() { Environment::release(e); }
    } hold{environment};
    if (pending->answered) return;
    if (!IsWindow(pending->parent)) return answer(*pending, E_ABORT, nullptr);
    static unsigned failures = 0;
    if (failures < stress().controller_failures) {
      ++failures;
      return answer(*pending, stress().controller_failure, nullptr);
    }
    // The environment's browser has gone: this web view starts the next one.
    if (environment->browser->life == Browser::Life::gone) environment->browser = browser_for(environment);
    auto* controller = new Controller(pending->parent, environment);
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
  // Any dialog window of this process (a message box of the shell's, or one Windows would
  // raise for it, such as "Bad Image").
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  wchar_t kind[16] = L"";
  GetClassNameW(hwnd, kind, 16);
  if (wcscmp(kind, L"#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
  wchar_t title[256] = L"";
  GetWindowTextW(hwnd, title, 256);
  std::wstring text;
  EnumChildWindows(hwnd, longest_static_text, reinterpret_cast<LPARAM>(&text));
  HWND owner = GetWindow(hwnd, GW_OWNER);
  std::string line = "MessageBox " + utf8(title) + " | owner=" + (owner ? "\"" + window_title(owner) + "\"" : "none") +
                     " | " + utf8(text.c_str());
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  log(line);
  PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
  return TRUE;
}
void CALLBACK look_for_message_boxes(HWND, UINT, UINT_PTR, DWORD) {
  EnumWindows(answer_if_message_box, 0);
}

ICoreWebView2Environment* hand_over_environment(ICoreWebView2Environment* environment) {
  static const bool watching = stress().answer_message_boxes && SetTimer(nullptr, 0, 100, look_for_message_boxes);
  (void)watching;
  if (stress().environment_via_query) return new EnvironmentFront(environment);
  environment->lpVtbl->AddRef(environment);
  return environment;
}

// ==== end of the runtime under stress ====

}  // namespace

// The thread's error mode while the shell loads us: SEM_FAILCRITICALERRORS keeps Windows'
// "Bad Image" box away from a file that is no DLL (SetThreadErrorMode), so a shell that
// loads runtime DLLs quietly shows it here.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char line[96];
    std::snprintf(line, sizeof line, "Loaded with thread error mode 0x%04lX",
                  static_cast<unsigned long>(GetThreadErrorMode()));
    const std::string path = env("VYN_FAKE_WEBVIEW2_LOG");
    if (!path.empty())
      if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
      }
  }
  return TRUE;
}

// Built once more without this export, as a DLL of the loader's name that is no loader.
#ifndef VYN_FAKE_WEBVIEW2_WITHOUT_LOADER_EXPORT
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR profile, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log("CreateCoreWebView2EnvironmentWithOptions browser=" + utf8(browser_folder) + " profile=" + utf8(profile) +
      " options=" + (options ? "set" : "null") + " apartment=" +
      apartment());
  log("Windows of the process: " + process_windows());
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
