#include "shell/webview2/web_view.h"

#include <shlwapi.h>

#include <utility>

#include "os/win32/wide.h"
#include "shell/webview2/internal_origin.h"
#include "shell/webview2/page_requests.h"

namespace vyn::shell::webview2 {
namespace {

Result<void> check(HRESULT hr, std::string_view doing) {
  if (SUCCEEDED(hr)) return {};
  return std::unexpected(Error{"the web view failed while " + std::string(doing) + ": " + hresult_text(hr)});
}

Result<void> apply_settings(ICoreWebView2* view, const WindowDefinition& definition) {
  ComPtr<ICoreWebView2Settings> settings;
  if (auto r = check(view->lpVtbl->get_Settings(view, settings.put()), "reading its settings"); !r) return r;
  ICoreWebView2Settings* s = settings.get();
  const auto& slots = *s->lpVtbl;
  // Pages get no way into the host: no web messages, no host objects. The host only ever
  // runs scripts in the page.
  const std::pair<HRESULT, const char*> results[] = {
      {slots.put_IsScriptEnabled(s, definition.javascript), "enabling scripts"},
      {slots.put_IsWebMessageEnabled(s, FALSE), "turning off web messages"},
      {slots.put_AreHostObjectsAllowed(s, FALSE), "turning off host objects"},
      {slots.put_AreDevToolsEnabled(s, definition.devtools), "turning off the developer tools"},
      {slots.put_IsZoomControlEnabled(s, definition.zoom_hotkeys), "turning off zooming by keyboard and wheel"},
  };
  for (const auto& [hr, doing] : results)
    if (auto r = check(hr, doing); !r) return r;
  // Autofill became a setting with Settings4; a runtime without it has autofill on anyway.
  if (auto settings4 = settings.query<ICoreWebView2Settings4>())
    if (auto r = check(settings4->lpVtbl->put_IsGeneralAutofillEnabled(settings4.get(), definition.general_autofill),
                       "setting autofill");
        !r)
      return r;
  return {};
}

}  // namespace

void WebViewHost::create(ComPtr<ICoreWebView2Environment> environment, HWND parent, const WindowDefinition& definition,
                         const AssetMap& assets, std::wstring address, Events events, Created created) {
  struct Creation {
    ComPtr<ICoreWebView2Environment> environment;
    HWND parent;
    WindowDefinition definition;
    const AssetMap* assets;
    std::wstring address;
    Events events;
    Created created;
  };
  auto c = std::make_shared<Creation>(Creation{environment, parent, definition, &assets, std::move(address),
                                               std::move(events), std::move(created)});
  // One-shot: some runtime versions answer a second time while the window is destroyed.
  auto handler = make_once_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [c](HRESULT hr, ICoreWebView2Controller* controller) -> HRESULT {
        if (SUCCEEDED(hr) && !controller) hr = E_POINTER;
        if (FAILED(hr)) {
          c->created(std::unexpected(
              CreationFailure{hr, Error{"the web view could not be created: " + hresult_text(hr)}, nullptr}));
          return S_OK;
        }
        std::unique_ptr<WebViewHost> host(new WebViewHost(c->environment, *c->assets, c->events));
        if (auto started = host->start(controller, c->parent, c->definition, c->address); !started) {
          host->close();
          c->created(std::unexpected(CreationFailure{E_FAIL, started.error(), std::move(host)}));
          return S_OK;
        }
        c->created(std::move(host));
        return S_OK;
      });
  ICoreWebView2Environment* env = environment.get();
  const HRESULT hr = env->lpVtbl->CreateCoreWebView2Controller(env, parent, handler.get());
  // Refused at once: answered as if by the runtime, through the same one-shot handler.
  if (FAILED(hr)) handler->lpVtbl->Invoke(handler.get(), hr, nullptr);
}

Result<void> WebViewHost::start(ICoreWebView2Controller* controller, HWND parent, const WindowDefinition& definition,
                                const std::wstring& address) {
  // The controller is lent to the callback; we keep our own reference for the whole run.
  controller_ = ComPtr<ICoreWebView2Controller>::retain(controller);
  if (auto r = check(controller->lpVtbl->get_CoreWebView2(controller, view_.put()), "handing out its page"); !r)
    return r;
  ICoreWebView2* view = view_.get();
  // Which browser this view runs on: when that browser fails, a new environment waits for
  // this process to have gone (BrowserProcessExited names it).
  UINT32 browser = 0;
  if (SUCCEEDED(view->lpVtbl->get_BrowserProcessId(view, &browser))) browser_process_id_ = browser;
  if (auto r = apply_settings(view, definition); !r) return r;
  if (auto r = handle_page_requests(view, events_.later, events_.origin); !r) return r;

  auto on_request = make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); });
  EventRegistrationToken token{};
  if (auto r = check(view->lpVtbl->add_WebResourceRequested(view, on_request.get(), &token),
                     "registering the internal origin");
      !r)
    return r;
  if (auto r = check(view->lpVtbl->AddWebResourceRequestedFilter(view, internal_filter().c_str(),
                                                                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
                     "filtering the internal origin");
      !r)
    return r;

  auto on_loading = make_callback<ICoreWebView2ContentLoadingEventHandler>(
      [this](ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args) {
        content_loading(sender, args);
        return S_OK;
      });
  if (auto r = check(view->lpVtbl->add_ContentLoading(view, on_loading.get(), &token), "watching new documents"); !r)
    return r;
  auto on_source = make_callback<ICoreWebView2SourceChangedEventHandler>(
      [this](ICoreWebView2* sender, ICoreWebView2SourceChangedEventArgs* args) {
        source_changed(sender, args);
        return S_OK;
      });
  if (auto r = check(view->lpVtbl->add_SourceChanged(view, on_source.get(), &token), "watching its address"); !r)
    return r;
  auto on_completed = make_callback<ICoreWebView2NavigationCompletedEventHandler>(
      [this](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
        navigation_completed(sender, args);
        return S_OK;
      });
  if (auto r = check(view->lpVtbl->add_NavigationCompleted(view, on_completed.get(), &token), "watching page loads");
      !r)
    return r;
  auto on_failed = make_callback<ICoreWebView2ProcessFailedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        process_failed(args);
        return S_OK;
      });
  if (auto r = check(view->lpVtbl->add_ProcessFailed(view, on_failed.get(), &token), "watching its processes"); !r)
    return r;

  RECT client{};
  GetClientRect(parent, &client);
  fit(client, IsIconic(parent));
  if (auto r = check(view->lpVtbl->Navigate(view, address.c_str()), "opening its page"); !r) return r;
  if (definition.focus) focus();
  return {};
}

namespace {

std::wstring source_of(ICoreWebView2* view) {
  LPWSTR source = nullptr;
  if (FAILED(view->lpVtbl->get_Source(view, &source))) source = nullptr;
  std::wstring address = source ? source : L"";
  CoTaskMemFree(source);
  return address;
}

}  // namespace

void WebViewHost::content_loading(ICoreWebView2* view, ICoreWebView2ContentLoadingEventArgs* args) {
  if (!events_.document_started || !view || !args) return;
  BOOL error_page = FALSE;
  UINT64 id = 0;
  if (FAILED(args->lpVtbl->get_IsErrorPage(args, &error_page))) error_page = FALSE;
  if (SUCCEEDED(args->lpVtbl->get_NavigationId(args, &id)) && error_page) error_page_navigation_ = id;
  events_.document_started(source_of(view), error_page != FALSE);
}

// A new document's address comes with its ContentLoading; only a move within the document
// (no new document: a fragment, history.pushState or replaceState) is reported from here.
void WebViewHost::source_changed(ICoreWebView2* view, ICoreWebView2SourceChangedEventArgs* args) {
  if (!events_.source_changed || !view || !args) return;
  BOOL new_document = TRUE;
  if (FAILED(args->lpVtbl->get_IsNewDocument(args, &new_document)) || new_document) return;
  events_.source_changed(source_of(view));
}

void WebViewHost::navigation_completed(ICoreWebView2* view, ICoreWebView2NavigationCompletedEventArgs* args) {
  if (!events_.navigated || !view) return;
  NavigationEnd end;
  end.address = source_of(view);
  // Without arguments (never seen from the runtime) the navigation counts as loaded, which
  // is what a page that shows anything at all needs.
  BOOL success = TRUE;
  if (args) {
    if (FAILED(args->lpVtbl->get_IsSuccess(args, &success))) success = FALSE;
    if (FAILED(args->lpVtbl->get_WebErrorStatus(args, &end.status))) end.status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    UINT64 id = 0;
    end.error_page = SUCCEEDED(args->lpVtbl->get_NavigationId(args, &id)) && error_page_navigation_ == id;
  }
  end.success = success != FALSE;
  events_.navigated(end);
}

// ProcessFailed kinds: the browser process gone takes the web view with it (the runtime
// closes it); a render process that exited leaves the runtime's error page; one that hangs
// is reported again every few seconds while it does. Later kinds (a frame's own renderer,
// the GPU or a utility process) the runtime recovers from by itself.
void WebViewHost::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (!args || FAILED(args->lpVtbl->get_ProcessFailedKind(args, &kind)) || !events_.process_failed) return;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      events_.process_failed(PageFailure::engine_lost);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      events_.process_failed(PageFailure::page_lost);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      events_.process_failed(PageFailure::unresponsive);
      break;
    default:
      break;
  }
}

HRESULT WebViewHost::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  HRESULT hr = args->lpVtbl->get_Request(args, request.put());
  if (FAILED(hr)) return hr;
  LPWSTR uri = nullptr;
  hr = request->lpVtbl->get_Uri(request.get(), &uri);
  if (FAILED(hr)) return hr;
  const std::wstring address = uri ? uri : L"";
  CoTaskMemFree(uri);

  const ServedAsset* asset = nullptr;
  if (auto key = asset_key_for(address))
    if (auto it = assets_.find(*key); it != assets_.end()) asset = &it->second;

  ICoreWebView2Environment* environment = environment_.get();
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (asset) {
    // The runtime reads the stream later on a thread of its own; a memory stream holds a
    // copy of the bytes, so nothing of ours has to stay put for it.
    ComPtr<IStream> content(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->bytes.data()), static_cast<UINT>(asset->bytes.size())));
    if (!content) return E_OUTOFMEMORY;
    hr = environment->lpVtbl->CreateWebResourceResponse(environment, content.get(), 200, L"OK",
                                                        response_headers(asset->mime_type).c_str(), response.put());
  } else {
    hr = environment->lpVtbl->CreateWebResourceResponse(environment, nullptr, 404, L"Not Found", L"",
                                                        response.put());
  }
  if (FAILED(hr)) return hr;
  return args->lpVtbl->put_Response(args, response.get());
}

void WebViewHost::fit(RECT client, bool minimized) {
  if (!controller_) return;
  ICoreWebView2Controller* c = controller_.get();
  // A minimised window hides its web view, which lets the runtime stop drawing it.
  c->lpVtbl->put_IsVisible(c, minimized ? FALSE : TRUE);
  if (!minimized) c->lpVtbl->put_Bounds(c, client);
}

void WebViewHost::parent_moved() {
  if (controller_) controller_->lpVtbl->NotifyParentWindowPositionChanged(controller_.get());
}

void WebViewHost::focus() {
  if (controller_) controller_->lpVtbl->MoveFocus(controller_.get(), COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebViewHost::navigate(const std::wstring& address) {
  if (view_) view_->lpVtbl->Navigate(view_.get(), address.c_str());
}

void WebViewHost::execute(const std::string& script) {
  if (view_) view_->lpVtbl->ExecuteScript(view_.get(), os::to_wide(script).c_str(), nullptr);
}

void WebViewHost::close() {
  events_ = {};
  if (controller_) controller_->lpVtbl->Close(controller_.get());
  view_.reset();
  controller_.reset();
}

}  // namespace vyn::shell::webview2
