// Starting the environment through the entries found: a WebView2Loader.dll beside the exe
// that is no loader is passed over for the installed runtime behind it.
#include "shell/webview2/environment.h"

#include <gtest/gtest.h>

#include "shell/webview2/com.h"
#include "support/temp_dir.h"

namespace vyn::shell::webview2 {
namespace {

using Completed = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

TEST(WebView2Environment, AFileThatIsNoDllFailsQuietlyAndTheErrorModeIsPutBack) {
  test::TempDir dir;
  const auto text = dir.write("app/WebView2Loader.dll", "This is not a DLL.");
  for (const DWORD mode : {DWORD{0}, DWORD{SEM_NOGPFAULTERRORBOX}}) {
    ASSERT_TRUE(SetThreadErrorMode(mode, nullptr));
    SetLastError(0);
    EXPECT_EQ(load_quietly(text), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(GetThreadErrorMode(), mode);
  }
  SetThreadErrorMode(0, nullptr);
}

TEST(WebView2Environment, ALoaderThatIsNoDllAloneMeansNoRuntime) {
  test::TempDir dir;
  const auto loader = dir.write("app/WebView2Loader.dll", "This is not a DLL.");
  int calls = 0;
  auto handler = make_callback<Completed>([&calls](HRESULT, ICoreWebView2Environment*) { return ++calls, S_OK; });
  auto started = start_environment({{RuntimeEntry::Kind::loader_dll, loader}}, dir.path() / "profile", handler.get());
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().message, missing_runtime_message());
  EXPECT_EQ(calls, 0);
}

TEST(WebView2Environment, ALoaderThatIsNoDllIsPassedOverForTheInstalledRuntime) {
  test::TempDir dir;
  const auto loader = dir.write("app/WebView2Loader.dll", "This is not a DLL.");
  // The installed runtime's DLL is no DLL either: its failure, not the loader's, is what
  // the user reads, which shows it was tried.
  const auto installed = dir.write("rt/120.0.1.0/EBWebView/x64/EmbeddedBrowserWebView.dll", "MZ");
  auto handler = make_callback<Completed>([](HRESULT, ICoreWebView2Environment*) { return S_OK; });
  auto started = start_environment({{RuntimeEntry::Kind::loader_dll, loader},
                                    {RuntimeEntry::Kind::installed_runtime, installed}},
                                   dir.path() / "profile", handler.get());
  ASSERT_FALSE(started.has_value());
  EXPECT_NE(started.error().message.find("could not be started"), std::string::npos) << started.error().message;
  EXPECT_NE(started.error().message.find("EmbeddedBrowserWebView.dll"), std::string::npos) << started.error().message;
  EXPECT_EQ(started.error().message.find("WebView2Loader.dll"), std::string::npos) << started.error().message;
}

}  // namespace
}  // namespace vyn::shell::webview2
