// One window per launcher folder: the name a folder is known by, and the claim and
// hand-over between two starts through the real kernel objects (an abstract Unix socket on
// Linux; a named mutex and a message-only window under Wine).
#include "instance/single_instance.h"

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "instance/instance_key.h"
#include "os/instance_identity.h"
#include "os/instance_lock.h"
#include "support/headless_app.h"
#include "support/message_pump.h"
#include "support/temp_dir.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(InstanceKey, FnvKnownValues) {
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a_64("foobar"), 0x85944171f73967e8ULL);
}

TEST(InstanceKey, NamesOneUsersFolder) {
  const auto key = instance_key("/home/ana/vyn-web", "1000");
  EXPECT_TRUE(std::regex_match(key, std::regex("vyn-web-1000-[0-9a-f]{16}"))) << key;
  // Fits a Unix socket address and a kernel object name, however long the folder.
  const auto long_key = instance_key(std::string(32767, 'x'), "S-1-5-21-3623811015-3361044348-30300820-1013");
  EXPECT_LT(long_key.size(), 100u);
}

TEST(InstanceKey, SameOnlyForTheSameFolderAndUser) {
  struct Case {
    const char* name;
    std::string folder_a, user_a, folder_b, user_b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"same folder, same user", "/opt/vyn web", "1000", "/opt/vyn web", "1000", true},
      {"another folder", "/opt/vyn-a", "1000", "/opt/vyn-b", "1000", false},
      {"another user", "/opt/vyn", "1000", "/opt/vyn", "1001", false},
      // Folding is canonical_folder's work; the key itself keeps every byte.
      {"letter case", "C:\\VYN", "S-1-5-21-1", "C:\\vyn", "S-1-5-21-1", false},
      {"a prefix", "/opt/vyn", "1000", "/opt/vyn2", "1000", false},
      {"user digits moved into the folder", "/opt/vyn1", "100", "/opt/vyn", "1001", false},
      {"non-ASCII", "/home/\xe6\x9d\x8e/vyn", "1000", "/home/\xe6\x9d\x8e/vyn", "1000", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(instance_key(c.folder_a, c.user_a) == instance_key(c.folder_b, c.user_b), c.same) << c.name;
  }
}

TEST(InstanceKey, CurrentUserIsNamed) {
  const auto user = os::current_user();
  ASSERT_TRUE(user.has_value()) << user.error().message;
#ifdef _WIN32
  EXPECT_TRUE(user->starts_with("S-1-")) << *user;
#else
  EXPECT_TRUE(std::regex_match(*user, std::regex("[0-9]+"))) << *user;
#endif
}

fs::path with_other_case(const fs::path& path) {
  // ASCII letters only, in the native code units: the other characters stay as they are.
  auto text = path.native();
  for (auto& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<fs::path::value_type>(c - 32);
    else if (c >= 'A' && c <= 'Z') c = static_cast<fs::path::value_type>(c + 32);
  }
  return fs::path(text);
}

// Every spelling of one real folder gives one canonical name, and another folder another.
TEST(CanonicalFolder, OneNamePerFolder) {
  const test::TempDir dir("vyn instance \xc3\xa9t\xc3\xa9");
  const fs::path launcher = dir.path() / "Launcher";
  const fs::path other = dir.path() / "Other";
  fs::create_directories(launcher / "sub");
  fs::create_directories(other);
  const auto base = os::canonical_folder(launcher);
  ASSERT_TRUE(base.has_value()) << base.error().message;

  struct Case {
    const char* name;
    fs::path spelling;
    bool same;
  };
  std::vector<Case> cases = {
      {"the folder itself", launcher, true},
      {"with a trailing separator", launcher / "", true},
      {"through sub and ..", launcher / "sub" / "..", true},
      {"through .", launcher / ".", true},
      {"another folder", other, false},
      {"a folder below it", launcher / "sub", false},
  };
  std::error_code ec;
#ifdef _WIN32
  // Paths ignore case on Windows; kernel object names do not.
  cases.push_back({"in other letter case", with_other_case(launcher), true});
  wchar_t short_name[MAX_PATH];
  if (GetShortPathNameW(launcher.c_str(), short_name, MAX_PATH) != 0)
    cases.push_back({"by its short name", fs::path(short_name), true});
#else
  // Paths keep case on Linux: two folders that differ in case are two folders.
  const fs::path other_case = dir.path() / with_other_case(launcher.filename());
  fs::create_directories(other_case, ec);
  cases.push_back({"in other letter case (another folder here)", other_case, false});
  fs::create_directory_symlink(launcher, dir.path() / "link", ec);
  ASSERT_FALSE(ec) << ec.message();
  cases.push_back({"through a symbolic link", dir.path() / "link", true});
#endif
  for (const auto& c : cases) {
    const auto name = os::canonical_folder(c.spelling);
    ASSERT_TRUE(name.has_value()) << c.name << ": " << name.error().message;
    EXPECT_EQ(*name == *base, c.same) << c.name << ": " << *name << " vs " << *base;
  }
  EXPECT_FALSE(os::canonical_folder(dir.path() / "missing").has_value());
}

TEST(StartupToken, KeptOnlyWhenPlain) {
  struct Case {
    const char* name;
    const char* activation;
    const char* startup_id;
    std::string kept;
  };
  const std::string long_token(513, 'a');
  const std::vector<Case> cases = {
      {"none", nullptr, nullptr, ""},
      {"X11 startup id", nullptr, "openbox-123-host-vyn-web-0_TIME4242", "openbox-123-host-vyn-web-0_TIME4242"},
      {"Wayland token wins", "wl-token-1", "x11-id", "wl-token-1"},
      {"empty Wayland token: the X11 id", "", "x11-id", "x11-id"},
      {"a space", nullptr, "id with space", ""},
      {"a line break", nullptr, "id\nforward", ""},
      {"a control character", nullptr, "id\x01", ""},
      {"non-ASCII", nullptr, "id\xc3\xa9", ""},
      {"512 characters", nullptr, long_token.c_str() + 1, std::string(512, 'a')},
      {"513 characters", nullptr, long_token.c_str(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(startup_token_from(c.activation, c.startup_id), c.kept) << c.name;
}

TEST(NoAnswerMessage, NamesTheProgramAndTheFolder) {
  const auto text = no_answer_message("/opt/vyn web");
  EXPECT_NE(text.find("vyn-web"), std::string::npos);
  EXPECT_NE(text.find("/opt/vyn web"), std::string::npos);
  EXPECT_NE(text.find("5 seconds"), std::string::npos);
}

// A key of this test run only, so that parallel runs and a running launcher stay apart.
std::string test_key(const char* what) {
  return "test-" + std::string(what) + "-" + std::to_string(Clock::now().time_since_epoch().count());
}

constexpr milliseconds kGenerous{10000};

TEST(InstanceLock, SecondStartHandsOverToTheFirstsWindow) {
  test::HeadlessApp app;
  const auto key = test_key("handover");
  auto claim = os::claim_instance(key, "", milliseconds(1000));
  ASSERT_TRUE(std::holds_alternative<os::FirstInstance>(claim));
  auto& first = std::get<os::FirstInstance>(claim);
  serve_later_starts(first, app.handle());

  for (const std::string token : {"id-one_TIME10", ""}) {
    auto second = std::async(std::launch::async, [&] { return os::claim_instance(key, token, kGenerous); });
    ASSERT_TRUE(test::wait_pumping(second, kGenerous + milliseconds(5000)));
    EXPECT_TRUE(std::holds_alternative<os::HandedOver>(second.get())) << "token " << token;
  }
  // Windows answers once the UI thread has the request; the window comes forward just after.
  const auto until = Clock::now() + kGenerous;
  while (app.control().presented().size() < 2 && Clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
  const auto presented = app.control().presented();
  ASSERT_EQ(presented.size(), 2u);
  for (const auto& p : presented) {
    EXPECT_EQ(p.window, "main");
    EXPECT_EQ(p.ran_on, app.loop_thread());
  }
#ifndef _WIN32
  // Windows passes the foreground right instead of a token.
  EXPECT_EQ(presented[0].startup_token, "id-one_TIME10");
  EXPECT_EQ(presented[1].startup_token, "");
#endif
}

// A start that comes while the first one has claimed the folder but has no window yet (its
// loop not running) waits for it, within its deadline.
TEST(InstanceLock, SecondStartWaitsForAFirstThatIsStillStarting) {
  test::HeadlessApp app;
  const auto key = test_key("starting");
  auto claim = os::claim_instance(key, "", milliseconds(1000));
  ASSERT_TRUE(std::holds_alternative<os::FirstInstance>(claim));
  auto second = std::async(std::launch::async, [&] { return os::claim_instance(key, "late", kGenerous); });
  EXPECT_EQ(second.wait_for(milliseconds(300)), std::future_status::timeout);
  serve_later_starts(std::get<os::FirstInstance>(claim), app.handle());
  ASSERT_TRUE(test::wait_pumping(second, kGenerous + milliseconds(5000)));
  EXPECT_TRUE(std::holds_alternative<os::HandedOver>(second.get()));
  const auto until = Clock::now() + kGenerous;
  while (app.control().presented().empty() && Clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(app.control().presented().size(), 1u);
}

// A first start that takes the request but never answers (hung): the second ends after its
// deadline, not before, and does not wait on for good (how much later is the machine's).
TEST(InstanceLock, FirstThatDoesNotAnswerEndsTheWaitAtTheDeadline) {
  const auto key = test_key("silent");
  auto claim = os::claim_instance(key, "", milliseconds(1000));
  ASSERT_TRUE(std::holds_alternative<os::FirstInstance>(claim));
  std::vector<std::function<void()>> kept;  // answers never given
  std::get<os::FirstInstance>(claim).serve(
      [&kept](std::string, std::function<void()> answer) { kept.push_back(std::move(answer)); });
  const auto start = Clock::now();
  // On Windows nothing pumps this thread's messages meanwhile: the first start is hung.
  auto asked = std::async(std::launch::async, [&] { return os::claim_instance(key, "", milliseconds(600)); });
  ASSERT_EQ(asked.wait_for(kGenerous), std::future_status::ready);
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  const auto second = asked.get();
  ASSERT_TRUE(std::holds_alternative<os::NoAnswer>(second));
  EXPECT_NE(std::get<os::NoAnswer>(second).detail.find("600 ms"), std::string::npos);
  EXPECT_GE(took, milliseconds(550));
  std::printf("# a second start waiting on a hung first one ended %lld ms after it began (deadline 600 ms)\n",
              static_cast<long long>(took.count()));
  std::fflush(stdout);
}

// A start that comes while the first one has no window to bring forward any more (its
// window closed, or its exit under way while its service is being stopped) is not handed
// over to it: it waits, past the answer deadline, and claims the folder once the first one
// has gone, to open a window of its own.
TEST(InstanceLock, LaterStartDuringTheFirstsExitClaimsTheFolderOnceItHasGone) {
  for (const bool exit_requested : {false, true}) {
    SCOPED_TRACE(exit_requested ? "exit requested: the channel dropped" : "window closed, exit not yet requested");
    const auto key = test_key(exit_requested ? "exiting" : "closed");
    std::optional<os::Claim> claim = os::claim_instance(key, "", milliseconds(1000));
    ASSERT_TRUE(std::holds_alternative<os::FirstInstance>(*claim));
    auto& first = std::get<os::FirstInstance>(*claim);
    test::HeadlessApp app;
    serve_later_starts(first, app.handle());
    if (exit_requested) {
      first.stop_serving();
    } else {
      app.end();
    }
    auto second = std::async(std::launch::async, [&] { return os::claim_instance(key, "", milliseconds(500), kGenerous); });
    // Three answer deadlines: neither handed over nor told "no answer" meanwhile.
    EXPECT_FALSE(test::wait_pumping(second, milliseconds(1500)));
    claim.reset();  // the first start's process has ended
    ASSERT_TRUE(test::wait_pumping(second, kGenerous + milliseconds(5000)));
    EXPECT_TRUE(std::holds_alternative<os::FirstInstance>(second.get()));
    EXPECT_TRUE(app.control().presented().empty());
  }
}

// A first start that never ends: the later start gives up at its claim deadline.
TEST(InstanceLock, FirstThatNeverEndsEndsTheWaitAtTheClaimDeadline) {
  const auto key = test_key("never-ends");
  auto claim = os::claim_instance(key, "", milliseconds(1000));
  ASSERT_TRUE(std::holds_alternative<os::FirstInstance>(claim));
  std::get<os::FirstInstance>(claim).serve([](std::string, std::function<void()>) {});  // never a window
  const auto start = Clock::now();
  auto asked = std::async(std::launch::async, [&] { return os::claim_instance(key, "", milliseconds(300), milliseconds(1500)); });
  ASSERT_TRUE(test::wait_pumping(asked, kGenerous));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  EXPECT_TRUE(std::holds_alternative<os::NoAnswer>(asked.get()));
  EXPECT_GE(took, milliseconds(1450));
}

#ifdef _WIN32
// A first start run as administrator holds a mutex that a normal start of the same user may
// not open (access denied). That is a start of this folder, not a reason to run beside it
// unguarded: the later start says so and ends. Shown with a mutex whose DACL grants
// nothing, which the kernel refuses the same way; once it is gone, the folder is claimed.
TEST(InstanceLock, AMutexThisStartMayNotOpenIsHeldNotUnguarded) {
  const auto key = test_key("other-rights");
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:", SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const std::wstring name = L"Local\\" + std::wstring(key.begin(), key.end());
  HANDLE held = CreateMutexW(&attributes, FALSE, name.c_str());
  LocalFree(descriptor);
  ASSERT_NE(held, nullptr);
  const auto start = Clock::now();
  const auto claim = os::claim_instance(key, "", milliseconds(300), milliseconds(1000));
  EXPECT_TRUE(std::holds_alternative<os::HeldWithOtherRights>(claim)) << "variant " << claim.index();
  EXPECT_GE(Clock::now() - start, milliseconds(250));  // it may have been on its way out
  CloseHandle(held);
  EXPECT_TRUE(std::holds_alternative<os::FirstInstance>(os::claim_instance(key, "", milliseconds(300))));
}
#endif

// When the first start's claim ends (its process gone), the next start is the first.
TEST(InstanceLock, ClaimEndsWithItsOwner) {
  const auto key = test_key("release");
  {
    auto claim = os::claim_instance(key, "", milliseconds(500));
    ASSERT_TRUE(std::holds_alternative<os::FirstInstance>(claim));
    std::get<os::FirstInstance>(claim).serve([](std::string, std::function<void()>) {});
  }
  auto again = os::claim_instance(key, "", milliseconds(500));
  EXPECT_TRUE(std::holds_alternative<os::FirstInstance>(again));
}

TEST(InstanceLock, TwoFoldersRunSideBySide) {
  auto a = os::claim_instance(test_key("folder-a"), "", milliseconds(500));
  auto b = os::claim_instance(test_key("folder-b"), "", milliseconds(500));
  EXPECT_TRUE(std::holds_alternative<os::FirstInstance>(a));
  EXPECT_TRUE(std::holds_alternative<os::FirstInstance>(b));
}

}  // namespace
}  // namespace vyn
