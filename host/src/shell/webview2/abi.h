#pragma once
// The WebView2 interfaces, IIDs and enums come from Microsoft's WebView2.h (the SDK package,
// fetched by ./dev setup windows). It is taken in its C form, where each interface is a
// pointer to its table of function pointers, so that the shell's calls read
// `p->lpVtbl->Method(p, ...)` and the stand-in runtime of the tests can fill tables of its
// own. Only WebView2's interfaces are in that form: the system headers come first, so that
// IStream and the rest stay the C++ classes every other file of ours sees.
#include <windows.h>
#include <objidl.h>
#include <oaidl.h>

#pragma push_macro("CINTERFACE")
#pragma push_macro("CONST_VTBL")
#undef CINTERFACE
#undef CONST_VTBL
#define CINTERFACE
// Our tables are constants; WebView2.h declares each lpVtbl with CONST_VTBL.
#define CONST_VTBL const
#include <WebView2.h>
#pragma pop_macro("CONST_VTBL")
#pragma pop_macro("CINTERFACE")

namespace vyn::shell::webview2 {

// The IID of each WebView2 interface the shell asks for or implements; the C form has no
// __uuidof. An interface missing here fails to compile where it is used.
template <class Interface>
struct InterfaceId;
#define VYN_WEBVIEW2_IID(Name) \
  template <>                  \
  struct InterfaceId<Name> {   \
    static const IID& get() { return IID_##Name; } \
  }
VYN_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler);
VYN_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler);
VYN_WEBVIEW2_IID(ICoreWebView2WebResourceRequestedEventHandler);
VYN_WEBVIEW2_IID(ICoreWebView2NavigationCompletedEventHandler);
VYN_WEBVIEW2_IID(ICoreWebView2NavigationStartingEventHandler);
VYN_WEBVIEW2_IID(ICoreWebView2NewWindowRequestedEventHandler);
VYN_WEBVIEW2_IID(ICoreWebView2LaunchingExternalUriSchemeEventHandler);
VYN_WEBVIEW2_IID(ICoreWebView2_18);
VYN_WEBVIEW2_IID(ICoreWebView2ProcessFailedEventHandler);
VYN_WEBVIEW2_IID(ICoreWebView2ContentLoadingEventHandler);
VYN_WEBVIEW2_IID(ICoreWebView2SourceChangedEventHandler);
VYN_WEBVIEW2_IID(ICoreWebView2BrowserProcessExitedEventHandler);
VYN_WEBVIEW2_IID(ICoreWebView2Environment5);
VYN_WEBVIEW2_IID(ICoreWebView2Environment);
VYN_WEBVIEW2_IID(ICoreWebView2Settings);
VYN_WEBVIEW2_IID(ICoreWebView2Settings4);
#undef VYN_WEBVIEW2_IID

template <class Interface>
const IID& iid_of() {
  return InterfaceId<Interface>::get();
}

// The loader's export, as WebView2.h declares it (null browser folder = the installed runtime).
using CreateEnvironmentWithOptionsFn = decltype(&::CreateCoreWebView2EnvironmentWithOptions);

// Not in the SDK, which only documents the loader: the export of an installed runtime's
// EmbeddedBrowserWebView.dll that a loader calls. The first argument is a one-byte flag
// every caller sets (Microsoft's loader sets the register's low byte only); the second says
// which kind of runtime (0 = installed, found through the registry). Null options make the
// runtime use its own defaults.
using CreateEnvironmentInternalFn = HRESULT(STDMETHODCALLTYPE*)(
    bool always_true, int runtime_kind, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace vyn::shell::webview2
