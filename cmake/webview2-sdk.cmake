# Microsoft's WebView2 SDK (the NuGet package Microsoft.Web.WebView2): its WebView2.h for the
# Windows shell and the stand-in runtime, and its WebView2Loader.dll for the downloads and
# the tests. ./dev setup windows fetches the version pinned in packaging/versions into
# build/third-party/nuget/.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/versions _vyn_sdk_line REGEX "^webview2_sdk_version=")
string(REGEX REPLACE "^webview2_sdk_version=" "" VYN_WEBVIEW2_SDK_VERSION "${_vyn_sdk_line}")
if(NOT VYN_WEBVIEW2_SDK_VERSION)
  message(FATAL_ERROR "packaging/versions names no webview2_sdk_version")
endif()
set(VYN_WEBVIEW2_SDK ${PROJECT_SOURCE_DIR}/build/third-party/nuget/microsoft.web.webview2/${VYN_WEBVIEW2_SDK_VERSION})
if(NOT EXISTS ${VYN_WEBVIEW2_SDK}/build/native/include/WebView2.h)
  message(FATAL_ERROR "The WebView2 SDK ${VYN_WEBVIEW2_SDK_VERSION} is not in ${VYN_WEBVIEW2_SDK}: "
                      "run ./dev setup windows, which fetches it.")
endif()
set(VYN_WEBVIEW2_LOADER_DLL ${VYN_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll)

# SYSTEM: Microsoft's header is not ours to keep free of -Wall's findings (MSVC pragmas).
add_library(vyn_webview2_sdk INTERFACE)
target_include_directories(vyn_webview2_sdk SYSTEM INTERFACE
  ${VYN_WEBVIEW2_SDK}/build/native/include
  ${PROJECT_SOURCE_DIR}/host/src/shell/webview2/sdk-shim)
