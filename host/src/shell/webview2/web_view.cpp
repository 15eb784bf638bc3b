#include "shell/webview2/web_view.h"

#include <shlwapi.h>

#include <utility>

#include "os/win32/wide.h"
#include "shell/webview2/internal_origin.h"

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
                         const AssetMap& assets, std::function<void()> start_page_loaded, Created created) {
  std::unique_ptr<WebViewHost> host(new WebViewHost(environment, assets, std::move(start_page_loaded)));
  auto on_created = [host = std::move(host), parent, definition, created](
                        HRESULT hr, ICoreWebView2Controller* controller) mutable -> HRESULT {
    if (SUCCEEDED(hr) && !controller) hr = E_POINTER;
    if (FAILED(hr)) {
      created(std::unexpected(Error{"the web view could not be created: " + hresult_text(hr)}));
      return S_OK;
    }
    if (auto started = host->start(controller, parent, definition); !started) {
      created(std::unexpected(started.error()));
      return S_OK;
    }
    created(std::move(host));
    return S_OK;
  };
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(std::move(on_created));
  const HRESULT hr = environment->lpVtbl->CreateCoreWebView2Controller(environment.get(), parent, handler.get());
  if (FAILED(hr)) created(std::unexpected(Error{"the web view could not be created: " + hresult_text(hr)}));
}

Result<void> WebViewHost::start(ICoreWebView2Controller* controller, HWND parent, const WindowDefinition& definition) {
  // The controller is lent to the callback; we keep our own reference for the whole run.
  controller_ = ComPtr<ICoreWebView2Controller>::retain(controller);
  if (auto r = check(controller->lpVtbl->get_CoreWebView2(controller, view_.put()), "handing out its page"); !r)
    return r;
  ICoreWebView2* view = view_.get();
  if (auto r = apply_settings(view, definition); !r) return r;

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

  // The first completed navigation is the start page's, loaded or failed: either way there
  // is no reason to hold scripts back any longer.
  auto on_loaded = make_callback<ICoreWebView2NavigationCompletedEventHandler>(
      [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
        if (loaded_) loaded_();
        return S_OK;
      });
  if (auto r = check(view->lpVtbl->add_NavigationCompleted(view, on_loaded.get(), &token), "watching page loads");
      !r)
    return r;

  RECT client{};
  GetClientRect(parent, &client);
  fit(client, IsIconic(parent));
  if (auto r = check(view->lpVtbl->Navigate(view, internal_url(definition.start_page).c_str()),
                     "opening the start page");
      !r)
    return r;
  if (definition.focus) focus();
  return {};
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

void WebViewHost::execute(const std::string& script) {
  if (view_) view_->lpVtbl->ExecuteScript(view_.get(), os::to_wide(script).c_str(), nullptr);
}

void WebViewHost::close() {
  loaded_ = nullptr;
  if (controller_) controller_->lpVtbl->Close(controller_.get());
  view_.reset();
  controller_.reset();
}

}  // namespace vyn::shell::webview2
