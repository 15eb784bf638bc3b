#pragma once
// Our own declarations of the WebView2 COM interfaces that the shell calls, written in the
// C form of COM: each interface is a pointer to a table of function pointers. The SDK's
// header does not exist for mingw, and declaring the tables by hand lets the compiler check
// below that every method we call sits at the slot the runtime's binary interface gives it.
//
// Each table lists every slot from QueryInterface up to the last method the shell uses, in
// order. Slots the shell never calls keep their method's name but the placeholder type
// `Unused`; only their position matters. Interfaces of later numbers (Settings4, ...) repeat
// the slots of the ones they extend, because their tables continue the same array.
#include <windows.h>
#include <objidl.h>

#include <cstddef>
#include <cstdint>

namespace vyn::shell::webview2 {

using Unused = void (*)();

// The three IUnknown slots every table starts with, typed for the interface itself.
#define VYN_COM_UNKNOWN_SLOTS(Self)                                          \
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self*, REFIID, void**);         \
  ULONG(STDMETHODCALLTYPE* AddRef)(Self*);                                   \
  ULONG(STDMETHODCALLTYPE* Release)(Self*)

inline constexpr GUID iid_unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

enum COREWEBVIEW2_MOVE_FOCUS_REASON : std::int32_t { COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0 };
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : std::int32_t { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0 };
// The values the shell tells apart; the runtime has more (certificates, DNS, ...).
enum COREWEBVIEW2_WEB_ERROR_STATUS : std::int32_t {
  COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED = 9,
  COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14,
};

// One 64-bit value; add_* fill one in, remove_* would take it by value.
struct EventRegistrationToken {
  std::int64_t value;
};

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2ContentLoadingEventArgs;
struct ICoreWebView2BrowserProcessExitedEventArgs;  // not read
// Only ever passed as null.
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2ExecuteScriptCompletedHandler;

// ---- Handlers the shell implements: IUnknown plus Invoke at slot 3. ----

#define VYN_WEBVIEW2_HANDLER(Name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7, ...)           \
  struct Name;                                                                                 \
  struct Name##Vtbl {                                                                          \
    VYN_COM_UNKNOWN_SLOTS(Name);                                                               \
    HRESULT(STDMETHODCALLTYPE* Invoke)(Name*, __VA_ARGS__);                                    \
  };                                                                                           \
  struct Name {                                                                                \
    using Vtbl = Name##Vtbl;                                                                   \
    static constexpr GUID iid = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};                \
    const Vtbl* lpVtbl;                                                                        \
  };                                                                                           \
  static_assert(offsetof(Name##Vtbl, Invoke) == 3 * sizeof(void*) && sizeof(Name##Vtbl) == 4 * sizeof(void*))

VYN_WEBVIEW2_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                     0x4E8A3389, 0xC9D8, 0x4BD2, 0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D,
                     HRESULT errorCode, ICoreWebView2Environment* createdEnvironment);
VYN_WEBVIEW2_HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                     0x6C4819F3, 0xC9B7, 0x4260, 0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C,
                     HRESULT errorCode, ICoreWebView2Controller* createdController);
VYN_WEBVIEW2_HANDLER(ICoreWebView2WebResourceRequestedEventHandler,
                     0xAB00B74C, 0x15F1, 0x4646, 0x80, 0xE8, 0xE7, 0x63, 0x41, 0xD2, 0x5D, 0x71,
                     ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args);
VYN_WEBVIEW2_HANDLER(ICoreWebView2NavigationCompletedEventHandler,
                     0xD33A35BF, 0x1C49, 0x4F98, 0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C,
                     ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args);

VYN_WEBVIEW2_HANDLER(ICoreWebView2ContentLoadingEventHandler,
                     0x364471E7, 0xF2BE, 0x4910, 0xBD, 0xBA, 0xD7, 0x20, 0x77, 0xD5, 0x1C, 0x4B,
                     ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs* args);
VYN_WEBVIEW2_HANDLER(ICoreWebView2BrowserProcessExitedEventHandler,
                     0xFA504257, 0xA216, 0x4911, 0xA8, 0x60, 0xFE, 0x88, 0x25, 0x71, 0x28, 0x61,
                     ICoreWebView2Environment* sender, ICoreWebView2BrowserProcessExitedEventArgs* args);

// ---- How a navigation ended, and the start of a new document. ----

struct ICoreWebView2NavigationCompletedEventArgsVtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2NavigationCompletedEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_IsSuccess)(ICoreWebView2NavigationCompletedEventArgs*, BOOL* isSuccess);
  HRESULT(STDMETHODCALLTYPE* get_WebErrorStatus)(ICoreWebView2NavigationCompletedEventArgs*,
                                                 COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus);
  HRESULT(STDMETHODCALLTYPE* get_NavigationId)(ICoreWebView2NavigationCompletedEventArgs*, UINT64* navigationId);
};
struct ICoreWebView2NavigationCompletedEventArgs {
  using Vtbl = ICoreWebView2NavigationCompletedEventArgsVtbl;
  static constexpr GUID iid = {0x30D68B7D, 0x20D9, 0x4752, {0xA9, 0xCA, 0xEC, 0x84, 0x48, 0xFB, 0xB5, 0xC1}};
  const Vtbl* lpVtbl;
};

struct ICoreWebView2ContentLoadingEventArgsVtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2ContentLoadingEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_IsErrorPage)(ICoreWebView2ContentLoadingEventArgs*, BOOL* isErrorPage);
  HRESULT(STDMETHODCALLTYPE* get_NavigationId)(ICoreWebView2ContentLoadingEventArgs*, UINT64* navigationId);
};
struct ICoreWebView2ContentLoadingEventArgs {
  using Vtbl = ICoreWebView2ContentLoadingEventArgsVtbl;
  static constexpr GUID iid = {0x0C8A1275, 0x9B6B, 0x4901, {0x87, 0xAD, 0x70, 0xDF, 0x25, 0xBA, 0xFA, 0x6E}};
  const Vtbl* lpVtbl;
};

// ---- Requests of the page for another window or another address. ----

struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
VYN_WEBVIEW2_HANDLER(ICoreWebView2NavigationStartingEventHandler,
                     0x9ADBE429, 0xF36D, 0x432B, 0x9D, 0xDC, 0xF8, 0x88, 0x1F, 0xBD, 0x76, 0xE3,
                     ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args);
VYN_WEBVIEW2_HANDLER(ICoreWebView2NewWindowRequestedEventHandler,
                     0xD4C185FE, 0xC81C, 0x4989, 0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51,
                     ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args);

struct ICoreWebView2NavigationStartingEventArgsVtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2NavigationStartingEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NavigationStartingEventArgs*, LPWSTR* uri);  // CoTaskMemFree
  Unused get_IsUserInitiated;
  Unused get_IsRedirected;
  Unused get_RequestHeaders;
  Unused get_Cancel;
  HRESULT(STDMETHODCALLTYPE* put_Cancel)(ICoreWebView2NavigationStartingEventArgs*, BOOL cancel);
};
struct ICoreWebView2NavigationStartingEventArgs {
  using Vtbl = ICoreWebView2NavigationStartingEventArgsVtbl;
  static constexpr GUID iid = {0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
  const Vtbl* lpVtbl;
};

struct ICoreWebView2NewWindowRequestedEventArgsVtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2NewWindowRequestedEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NewWindowRequestedEventArgs*, LPWSTR* uri);  // CoTaskMemFree
  Unused put_NewWindow;
  Unused get_NewWindow;
  HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2NewWindowRequestedEventArgs*, BOOL handled);
  Unused get_Handled;
  HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(ICoreWebView2NewWindowRequestedEventArgs*, BOOL* isUserInitiated);
};
struct ICoreWebView2NewWindowRequestedEventArgs {
  using Vtbl = ICoreWebView2NewWindowRequestedEventArgsVtbl;
  static constexpr GUID iid = {0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
  const Vtbl* lpVtbl;
};

// ---- A browser or page process that died: the event, its arguments and their kinds. ----

enum COREWEBVIEW2_PROCESS_FAILED_KIND : std::int32_t {
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
  // Later kinds (a frame's renderer, the GPU and utility processes) are recovered by the
  // runtime itself.
};

struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2ProcessFailedEventArgsVtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2ProcessFailedEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)(ICoreWebView2ProcessFailedEventArgs*,
                                                    COREWEBVIEW2_PROCESS_FAILED_KIND* kind);
};
struct ICoreWebView2ProcessFailedEventArgs {
  using Vtbl = ICoreWebView2ProcessFailedEventArgsVtbl;
  static constexpr GUID iid = {0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};
  const Vtbl* lpVtbl;
};

VYN_WEBVIEW2_HANDLER(ICoreWebView2ProcessFailedEventHandler,
                     0x79E0AEA4, 0x990B, 0x42D9, 0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1,
                     ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args);

// ---- Interfaces the runtime implements. ----

struct ICoreWebView2EnvironmentVtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2Environment);
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(ICoreWebView2Environment*, HWND parentWindow,
                                                           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*);
  HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)(ICoreWebView2Environment*, IStream* content, int statusCode,
                                                        LPCWSTR reasonPhrase, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response);
};
struct ICoreWebView2Environment {
  using Vtbl = ICoreWebView2EnvironmentVtbl;
  static constexpr GUID iid = {0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
  const Vtbl* lpVtbl;
};

// Environment5 brought the news that the browser process has gone.
struct ICoreWebView2Environment5;
struct ICoreWebView2Environment5Vtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2Environment5);
  Unused CreateCoreWebView2Controller;
  Unused CreateWebResourceResponse;
  Unused get_BrowserVersionString;
  Unused add_NewBrowserVersionAvailable;
  Unused remove_NewBrowserVersionAvailable;
  Unused CreateWebResourceRequest;                // Environment2
  Unused CreateCoreWebView2CompositionController;  // Environment3
  Unused CreateCoreWebView2PointerInfo;
  Unused GetAutomationProviderForWindow;  // Environment4
  HRESULT(STDMETHODCALLTYPE* add_BrowserProcessExited)(ICoreWebView2Environment5*,
                                                       ICoreWebView2BrowserProcessExitedEventHandler*,
                                                       EventRegistrationToken* token);
};
struct ICoreWebView2Environment5 {
  using Vtbl = ICoreWebView2Environment5Vtbl;
  static constexpr GUID iid = {0x319E423D, 0xE0D7, 0x4B8D, {0x92, 0x54, 0xAE, 0x94, 0x75, 0xDE, 0x9B, 0x17}};
  const Vtbl* lpVtbl;
};

struct ICoreWebView2ControllerVtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2Controller);
  Unused get_IsVisible;
  HRESULT(STDMETHODCALLTYPE* put_IsVisible)(ICoreWebView2Controller*, BOOL isVisible);
  Unused get_Bounds;
  // RECT travels by value; on x64 the compiler passes a pointer to a copy, as the callee expects.
  HRESULT(STDMETHODCALLTYPE* put_Bounds)(ICoreWebView2Controller*, RECT bounds);
  Unused get_ZoomFactor;
  Unused put_ZoomFactor;
  Unused add_ZoomFactorChanged;
  Unused remove_ZoomFactorChanged;
  Unused SetBoundsAndZoomFactor;
  HRESULT(STDMETHODCALLTYPE* MoveFocus)(ICoreWebView2Controller*, COREWEBVIEW2_MOVE_FOCUS_REASON reason);
  Unused add_MoveFocusRequested;
  Unused remove_MoveFocusRequested;
  Unused add_GotFocus;
  Unused remove_GotFocus;
  Unused add_LostFocus;
  Unused remove_LostFocus;
  Unused add_AcceleratorKeyPressed;
  Unused remove_AcceleratorKeyPressed;
  Unused get_ParentWindow;
  Unused put_ParentWindow;
  HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(ICoreWebView2Controller*);
  HRESULT(STDMETHODCALLTYPE* Close)(ICoreWebView2Controller*);
  HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(ICoreWebView2Controller*, ICoreWebView2** coreWebView2);
};
struct ICoreWebView2Controller {
  using Vtbl = ICoreWebView2ControllerVtbl;
  static constexpr GUID iid = {0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
  const Vtbl* lpVtbl;
};

struct ICoreWebView2Vtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2);
  HRESULT(STDMETHODCALLTYPE* get_Settings)(ICoreWebView2*, ICoreWebView2Settings** settings);
  HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2*, LPWSTR* uri);  // CoTaskMemFree
  HRESULT(STDMETHODCALLTYPE* Navigate)(ICoreWebView2*, LPCWSTR uri);
  Unused NavigateToString;
  HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)(ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler*,
                                                     EventRegistrationToken* token);
  Unused remove_NavigationStarting;
  HRESULT(STDMETHODCALLTYPE* add_ContentLoading)(ICoreWebView2*, ICoreWebView2ContentLoadingEventHandler*,
                                                 EventRegistrationToken* token);
  Unused remove_ContentLoading;
  Unused add_SourceChanged;
  Unused remove_SourceChanged;
  Unused add_HistoryChanged;
  Unused remove_HistoryChanged;
  HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)(ICoreWebView2*, ICoreWebView2NavigationCompletedEventHandler*,
                                                      EventRegistrationToken* token);
  Unused remove_NavigationCompleted;
  Unused add_FrameNavigationStarting;
  Unused remove_FrameNavigationStarting;
  Unused add_FrameNavigationCompleted;
  Unused remove_FrameNavigationCompleted;
  Unused add_ScriptDialogOpening;
  Unused remove_ScriptDialogOpening;
  Unused add_PermissionRequested;
  Unused remove_PermissionRequested;
  HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)(ICoreWebView2*, ICoreWebView2ProcessFailedEventHandler*,
                                                EventRegistrationToken* token);
  Unused remove_ProcessFailed;
  Unused AddScriptToExecuteOnDocumentCreated;
  Unused RemoveScriptToExecuteOnDocumentCreated;
  HRESULT(STDMETHODCALLTYPE* ExecuteScript)(ICoreWebView2*, LPCWSTR javaScript,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler);
  Unused CapturePreview;
  Unused Reload;
  Unused PostWebMessageAsJson;
  Unused PostWebMessageAsString;
  Unused add_WebMessageReceived;
  Unused remove_WebMessageReceived;
  Unused CallDevToolsProtocolMethod;
  Unused get_BrowserProcessId;
  Unused get_CanGoBack;
  Unused get_CanGoForward;
  Unused GoBack;
  Unused GoForward;
  Unused GetDevToolsProtocolEventReceiver;
  Unused Stop;
  HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventHandler*,
                                                     EventRegistrationToken* token);
  Unused remove_NewWindowRequested;
  Unused add_DocumentTitleChanged;
  Unused remove_DocumentTitleChanged;
  Unused get_DocumentTitle;
  Unused AddHostObjectToScript;
  Unused RemoveHostObjectFromScript;
  Unused OpenDevToolsWindow;
  Unused add_ContainsFullScreenElementChanged;
  Unused remove_ContainsFullScreenElementChanged;
  Unused get_ContainsFullScreenElement;
  HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventHandler*,
                                                       EventRegistrationToken* token);
  Unused remove_WebResourceRequested;
  HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)(ICoreWebView2*, LPCWSTR uri,
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
};
struct ICoreWebView2 {
  using Vtbl = ICoreWebView2Vtbl;
  static constexpr GUID iid = {0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
  const Vtbl* lpVtbl;
};

// The first settings, shared by every runtime.
#define VYN_WEBVIEW2_SETTINGS_SLOTS(Self)                                              \
  VYN_COM_UNKNOWN_SLOTS(Self);                                                         \
  Unused get_IsScriptEnabled;                                                          \
  HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(Self*, BOOL);                        \
  Unused get_IsWebMessageEnabled;                                                      \
  HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(Self*, BOOL);                    \
  Unused get_AreDefaultScriptDialogsEnabled;                                           \
  Unused put_AreDefaultScriptDialogsEnabled;                                           \
  Unused get_IsStatusBarEnabled;                                                       \
  Unused put_IsStatusBarEnabled;                                                       \
  Unused get_AreDevToolsEnabled;                                                       \
  HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(Self*, BOOL);                     \
  Unused get_AreDefaultContextMenusEnabled;                                            \
  Unused put_AreDefaultContextMenusEnabled;                                            \
  Unused get_AreHostObjectsAllowed;                                                    \
  HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(Self*, BOOL);                  \
  Unused get_IsZoomControlEnabled;                                                     \
  HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(Self*, BOOL)

struct ICoreWebView2SettingsVtbl {
  VYN_WEBVIEW2_SETTINGS_SLOTS(ICoreWebView2Settings);
};
struct ICoreWebView2Settings {
  using Vtbl = ICoreWebView2SettingsVtbl;
  static constexpr GUID iid = {0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
  const Vtbl* lpVtbl;
};

struct ICoreWebView2Settings4;
struct ICoreWebView2Settings4Vtbl {
  VYN_WEBVIEW2_SETTINGS_SLOTS(ICoreWebView2Settings4);
  Unused get_IsBuiltInErrorPageEnabled;
  Unused put_IsBuiltInErrorPageEnabled;
  Unused get_UserAgent;  // Settings2
  Unused put_UserAgent;
  Unused get_AreBrowserAcceleratorKeysEnabled;  // Settings3
  Unused put_AreBrowserAcceleratorKeysEnabled;
  Unused get_IsPasswordAutosaveEnabled;  // Settings4
  Unused put_IsPasswordAutosaveEnabled;
  Unused get_IsGeneralAutofillEnabled;
  HRESULT(STDMETHODCALLTYPE* put_IsGeneralAutofillEnabled)(ICoreWebView2Settings4*, BOOL);
};
struct ICoreWebView2Settings4 {
  using Vtbl = ICoreWebView2Settings4Vtbl;
  static constexpr GUID iid = {0xCB56846C, 0x4168, 0x4D53, {0xB0, 0x4F, 0x03, 0xB6, 0xD6, 0x79, 0x6F, 0xF2}};
  const Vtbl* lpVtbl;
};

struct ICoreWebView2WebResourceRequestedEventArgsVtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2WebResourceRequestedEventArgs);
  HRESULT(STDMETHODCALLTYPE* get_Request)(ICoreWebView2WebResourceRequestedEventArgs*,
                                          ICoreWebView2WebResourceRequest** request);
  Unused get_Response;
  HRESULT(STDMETHODCALLTYPE* put_Response)(ICoreWebView2WebResourceRequestedEventArgs*,
                                           ICoreWebView2WebResourceResponse* response);
};
struct ICoreWebView2WebResourceRequestedEventArgs {
  using Vtbl = ICoreWebView2WebResourceRequestedEventArgsVtbl;
  static constexpr GUID iid = {0x453E667F, 0x12C7, 0x49D4, {0xBE, 0x6D, 0xDD, 0xBE, 0x79, 0x56, 0xF5, 0x7A}};
  const Vtbl* lpVtbl;
};

struct ICoreWebView2WebResourceRequestVtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2WebResourceRequest);
  HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2WebResourceRequest*, LPWSTR* uri);  // CoTaskMemFree
};
struct ICoreWebView2WebResourceRequest {
  using Vtbl = ICoreWebView2WebResourceRequestVtbl;
  static constexpr GUID iid = {0x97055CD4, 0x512C, 0x4264, {0x8B, 0x5F, 0xE3, 0xF4, 0x46, 0xCE, 0xA6, 0xA5}};
  const Vtbl* lpVtbl;
};

// Built by the environment and handed straight back to the runtime: only ever released.
struct ICoreWebView2WebResourceResponseVtbl {
  VYN_COM_UNKNOWN_SLOTS(ICoreWebView2WebResourceResponse);
};
struct ICoreWebView2WebResourceResponse {
  using Vtbl = ICoreWebView2WebResourceResponseVtbl;
  static constexpr GUID iid = {0xAAFCC94F, 0xFA27, 0x48FD, {0x97, 0xDF, 0x83, 0x0E, 0xF7, 0x5A, 0xAE, 0xC9}};
  const Vtbl* lpVtbl;
};

// ---- Environment creation, the two ways a runtime can be reached. ----

// WebView2Loader.dll, documented: null browser folder = the installed runtime.
using CreateEnvironmentWithOptionsFn = HRESULT(STDMETHODCALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// EmbeddedBrowserWebView.dll of an installed runtime. The first argument is a flag every
// caller sets to 1; the second says which kind of runtime (0 = installed, found through the
// registry). Null options make the runtime use its own defaults.
using CreateEnvironmentInternalFn = HRESULT(STDMETHODCALLTYPE*)(
    int always_one, int runtime_kind, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// ---- The slot of every method the shell calls, checked against the runtime's layout. ----

#define VYN_WEBVIEW2_SLOT(Interface, method, slot)                                  \
  static_assert(offsetof(Interface##Vtbl, method) == (slot) * sizeof(void*),        \
                #Interface "::" #method " must sit at slot " #slot)
#define VYN_WEBVIEW2_LAST_SLOT(Interface, slot)                                     \
  static_assert(sizeof(Interface##Vtbl) == ((slot) + 1) * sizeof(void*),           \
                #Interface " must list every slot up to " #slot " and no more")

#define VYN_WEBVIEW2_UNKNOWN(Interface)          \
  VYN_WEBVIEW2_SLOT(Interface, QueryInterface, 0); \
  VYN_WEBVIEW2_SLOT(Interface, AddRef, 1);         \
  VYN_WEBVIEW2_SLOT(Interface, Release, 2)

VYN_WEBVIEW2_UNKNOWN(ICoreWebView2Environment);
VYN_WEBVIEW2_SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3);
VYN_WEBVIEW2_SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2Environment, 4);

VYN_WEBVIEW2_UNKNOWN(ICoreWebView2Controller);
VYN_WEBVIEW2_SLOT(ICoreWebView2Controller, put_IsVisible, 4);
VYN_WEBVIEW2_SLOT(ICoreWebView2Controller, put_Bounds, 6);
VYN_WEBVIEW2_SLOT(ICoreWebView2Controller, MoveFocus, 12);
VYN_WEBVIEW2_SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23);
VYN_WEBVIEW2_SLOT(ICoreWebView2Controller, Close, 24);
VYN_WEBVIEW2_SLOT(ICoreWebView2Controller, get_CoreWebView2, 25);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2Controller, 25);

VYN_WEBVIEW2_UNKNOWN(ICoreWebView2);
VYN_WEBVIEW2_SLOT(ICoreWebView2, get_Settings, 3);
VYN_WEBVIEW2_SLOT(ICoreWebView2, Navigate, 5);
VYN_WEBVIEW2_SLOT(ICoreWebView2, add_NavigationStarting, 7);
VYN_WEBVIEW2_SLOT(ICoreWebView2, add_NavigationCompleted, 15);
VYN_WEBVIEW2_SLOT(ICoreWebView2, ExecuteScript, 29);
VYN_WEBVIEW2_SLOT(ICoreWebView2, add_NewWindowRequested, 44);
VYN_WEBVIEW2_SLOT(ICoreWebView2, add_WebResourceRequested, 55);
VYN_WEBVIEW2_SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2, 57);

VYN_WEBVIEW2_UNKNOWN(ICoreWebView2Settings);
VYN_WEBVIEW2_SLOT(ICoreWebView2Settings, put_IsScriptEnabled, 4);
VYN_WEBVIEW2_SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6);
VYN_WEBVIEW2_SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12);
VYN_WEBVIEW2_SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed, 16);
VYN_WEBVIEW2_SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled, 18);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2Settings, 18);

VYN_WEBVIEW2_UNKNOWN(ICoreWebView2Settings4);
VYN_WEBVIEW2_SLOT(ICoreWebView2Settings4, put_IsZoomControlEnabled, 18);
VYN_WEBVIEW2_SLOT(ICoreWebView2Settings4, put_IsGeneralAutofillEnabled, 28);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2Settings4, 28);

VYN_WEBVIEW2_UNKNOWN(ICoreWebView2WebResourceRequestedEventArgs);
VYN_WEBVIEW2_SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3);
VYN_WEBVIEW2_SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2WebResourceRequestedEventArgs, 5);

VYN_WEBVIEW2_UNKNOWN(ICoreWebView2WebResourceRequest);
VYN_WEBVIEW2_SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2WebResourceRequest, 3);

VYN_WEBVIEW2_UNKNOWN(ICoreWebView2WebResourceResponse);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2WebResourceResponse, 2);

// Requests of the page for another window or another address.
VYN_WEBVIEW2_UNKNOWN(ICoreWebView2NavigationStartingEventArgs);
VYN_WEBVIEW2_SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3);
VYN_WEBVIEW2_SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2NavigationStartingEventArgs, 8);

VYN_WEBVIEW2_UNKNOWN(ICoreWebView2NewWindowRequestedEventArgs);
VYN_WEBVIEW2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, 3);
VYN_WEBVIEW2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6);
VYN_WEBVIEW2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated, 8);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2NewWindowRequestedEventArgs, 8);

// How navigations end, new documents, and the browser process's end.
VYN_WEBVIEW2_SLOT(ICoreWebView2, add_ContentLoading, 9);
VYN_WEBVIEW2_UNKNOWN(ICoreWebView2NavigationCompletedEventArgs);
VYN_WEBVIEW2_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3);
VYN_WEBVIEW2_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus, 4);
VYN_WEBVIEW2_SLOT(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId, 5);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2NavigationCompletedEventArgs, 5);
VYN_WEBVIEW2_UNKNOWN(ICoreWebView2ContentLoadingEventArgs);
VYN_WEBVIEW2_SLOT(ICoreWebView2ContentLoadingEventArgs, get_IsErrorPage, 3);
VYN_WEBVIEW2_SLOT(ICoreWebView2ContentLoadingEventArgs, get_NavigationId, 4);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2ContentLoadingEventArgs, 4);
VYN_WEBVIEW2_UNKNOWN(ICoreWebView2Environment5);
VYN_WEBVIEW2_SLOT(ICoreWebView2Environment5, add_BrowserProcessExited, 12);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2Environment5, 12);

// A browser or page process that died.
VYN_WEBVIEW2_SLOT(ICoreWebView2, get_Source, 4);
VYN_WEBVIEW2_SLOT(ICoreWebView2, add_ProcessFailed, 25);
VYN_WEBVIEW2_UNKNOWN(ICoreWebView2ProcessFailedEventArgs);
VYN_WEBVIEW2_SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3);
VYN_WEBVIEW2_LAST_SLOT(ICoreWebView2ProcessFailedEventArgs, 3);

#undef VYN_WEBVIEW2_UNKNOWN
#undef VYN_WEBVIEW2_LAST_SLOT
#undef VYN_WEBVIEW2_SLOT
#undef VYN_WEBVIEW2_SETTINGS_SLOTS
#undef VYN_WEBVIEW2_HANDLER
#undef VYN_COM_UNKNOWN_SLOTS

}  // namespace vyn::shell::webview2
