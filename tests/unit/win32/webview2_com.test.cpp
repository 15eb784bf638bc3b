// The handler objects the runtime calls back into, and COM ownership.
#include "shell/webview2/com.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vyn::shell::webview2 {
namespace {

using Handler = ICoreWebView2NavigationCompletedEventHandler;

// Writes true through the caller's pointer when it is destroyed. Captured by a handler's lambda,
// it shows when the lambda itself has gone, which a reference count alone would not prove.
struct Sentinel {
  bool* destroyed;
  ~Sentinel() { *destroyed = true; }
};

TEST(WebView2Com, HandlerAnswersItsInterfacesAndCountsReferences) {
  bool destroyed = false;
  int calls = 0;
  ICoreWebView2* seen = nullptr;
  // Shared ownership matters here: copying or moving the lambda into the handler only copies or
  // moves the pointer, so no temporary sets the flag early.
  auto sentinel = std::make_shared<Sentinel>(&destroyed);
  auto handler = make_callback<Handler>([&, sentinel](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs*) {
    ++calls;
    seen = sender;
    return E_ABORT;
  });
  // From here the handler's capture is the only owner, so `destroyed` follows the handler's
  // lifetime.
  sentinel.reset();
  Handler* h = handler.get();

  void* out = nullptr;
  EXPECT_EQ(h->lpVtbl->QueryInterface(h, IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, h);
  EXPECT_EQ(h->lpVtbl->QueryInterface(h, IID_ICoreWebView2NavigationCompletedEventHandler, &out), S_OK);
  EXPECT_EQ(out, h);
  // Starts as non-null so that the null check below proves the failed query cleared it.
  out = h;
  EXPECT_EQ(h->lpVtbl->QueryInterface(h, IID_ICoreWebView2Environment, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(h->lpVtbl->QueryInterface(h, IID_ICoreWebView2NavigationCompletedEventHandler, nullptr), E_POINTER);
  // Ours plus the two from QueryInterface.
  EXPECT_EQ(h->lpVtbl->Release(h), 2u);
  // What remains is the reference `handler` holds; the two failed queries added none, otherwise
  // these counts would be higher.
  EXPECT_EQ(h->lpVtbl->Release(h), 1u);

  // An address to compare only; nothing may dereference it.
  auto* fake_sender = reinterpret_cast<ICoreWebView2*>(0x1234);
  EXPECT_EQ(h->lpVtbl->Invoke(h, fake_sender, nullptr), E_ABORT);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, fake_sender);

  auto copy = handler;  // a second reference
  // Drops one of two references, so the lambda must survive until `copy` goes too.
  handler.reset();
  EXPECT_FALSE(destroyed);
  copy.reset();
  EXPECT_TRUE(destroyed);
}

TEST(WebView2Com, QueryForAnotherInterfaceIsEmpty) {
  auto handler = make_callback<Handler>([](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) { return S_OK; });
  EXPECT_FALSE(handler.query<ICoreWebView2Settings4>());
  EXPECT_TRUE(handler.query<Handler>());
}

TEST(WebView2Com, OnceHandlerTakesOnlyTheFirstAnswer) {
  using Completed = ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
  std::vector<HRESULT> seen;
  auto handler = make_once_callback<Completed>([&](HRESULT hr, ICoreWebView2Controller*) {
    seen.push_back(hr);
    return S_OK;
  });
  Completed* h = handler.get();
  EXPECT_EQ(h->lpVtbl->Invoke(h, S_OK, nullptr), S_OK);
  EXPECT_EQ(h->lpVtbl->Invoke(h, E_ABORT, nullptr), S_OK);  // as during a window's destruction
  EXPECT_EQ(h->lpVtbl->Invoke(h, E_FAIL, nullptr), S_OK);
  // All three calls answered S_OK, yet only the first reached the lambda; E_ABORT and E_FAIL were
  // swallowed.
  EXPECT_EQ(seen, std::vector<HRESULT>{S_OK});
}

TEST(WebView2Com, HresultTexts) {
  EXPECT_NE(hresult_text(E_POINTER).find("(HRESULT 0x80004003)"), std::string::npos);
  // Win32 error 2 becomes 0x80070002: facility 7 in the upper half, the error code in the lower.
  const std::string not_found = hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(not_found.ends_with(" (HRESULT 0x80070002)"));
  // Being longer than the suffix shows that some message text stands before the code.
  EXPECT_GT(not_found.size(), std::string(" (HRESULT 0x80070002)").size());
  EXPECT_EQ(not_found.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vyn::shell::webview2
