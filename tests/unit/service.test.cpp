// The service started and ended for real: the tests' private Node.js of
// tests/fixtures/service stands in the launcher's place of Node.js; its npm installs the
// stand-in service, which records how it was started and leaves a process tree behind that
// the shutdown must end. Without a private Node.js the npx stand-in on PATH is run, on
// Windows by the real cmd.exe; the taskkill stand-in beside the test program records how
// it was called.
#include "launcher/service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <span>
#include <iostream>
#include <thread>

#include "launcher/service_command.h"
#include "launcher/service_env.h"
#include "os/command_line.h"
#include "os/env_list.h"
#include "os/error_text.h"
#include "os/exe_path.h"
#include "os/folders.h"
#include "ready/hook_calls.h"
#include "ready/port_probe.h"
#include "support/launcher_run.h"
#include "support/headless_app.h"
#include "support/listener.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>

#include "os/win32/handle.h"
#else
#include <signal.h>

#include "os/posix/guardian_link.h"
#include "os/posix/proc_table.h"
#endif

namespace vyn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using os::bare_name_command_line;
using os::cmd_script_command_line;
using os::EnvList;
using os::EnvVar;
using os::same_env_name;
using test::ScopedEnv;

constexpr auto kRecordWait = 30s;  // cmd.exe and the recorder start slowly under Wine

// Whether the held child has ended by the deadline; it is looked at as the launcher does,
// under the state's lock.
bool child_ended_within(VynProcess& process, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      std::lock_guard lock(process.mutex);
      if (process.child.peek_exit()) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

// How long a process that is bound to end may take before it counts as left running:
// generous, since the wait ends as soon as it has, and a busy machine stretches every end.
constexpr auto kEnds = 30s;

class Service : public testing::Test {
 protected:
  Service()
      : record_(records_.path() / "record"),
        record_env_("VYN_STANDIN_RECORD", test::utf8(record_)),
        tools_env_("VYN_STANDIN_TOOLS", test::utf8(os::current_exe_path()->parent_path() / "tools")),
        never_listen_env_("VYN_STANDIN_DELAY_MS", "never"),
        taskkill_env_("VYN_TEST_TASKKILL_RECORD", test::utf8(records_.path() / "taskkill")) {}

  // No test may leave a process running: whatever is still there is ended, and counted.
  // On Windows the launcher folder of the test program holds a planted cmd.exe and
  // taskkill.exe (see CMakeLists.txt): neither may ever have run.
  void TearDown() override {
    const auto launcher_dir = os::current_exe_path()->parent_path();
    for (const char* planted : {"cmd.exe.ran", "taskkill.exe.ran"})
      EXPECT_FALSE(fs::exists(launcher_dir / planted)) << "the planted " << planted << " ran";
    for (auto pid : watched_) {
      if (test::ended_within(pid, kEnds)) continue;
      test::kill_process(pid);
      ADD_FAILURE() << "process " << pid << " was left running";
    }
  }

  // The record of this test's stand-in, with its processes put under watch.
  test::Record record() {
    auto r = test::wait_for_record(record_, kRecordWait);
    if (!r) {
      ADD_FAILURE() << "the npx stand-in wrote no record";
      return {};
    }
    for (const char* key : {"pid", "g", "gg"})
      if (auto pid = r->id(key)) watched_.push_back(pid);
    return *r;
  }

  void expect_tree_running(const test::Record& r) {
    for (const char* key : {"pid", "g", "gg"}) EXPECT_TRUE(test::process_alive(r.id(key))) << key;
  }

  void expect_tree_ended(const test::Record& r) {
    for (const char* key : {"pid", "g", "gg"}) EXPECT_TRUE(test::ended_within(r.id(key), kEnds)) << key;
  }

  // The taskkill stand-in's record: one "args=..." line per call, "done" when it finished.
  std::string taskkill_record() const {
    std::ifstream in(records_.path() / "taskkill", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::erase(text, '\r');
    return text;
  }

#ifdef _WIN32
  static constexpr bool on_windows() { return true; }
#else
  static constexpr bool on_windows() { return false; }
#endif

  // npm's project folder as the launcher names it to npx: from the workspace on Windows,
  // absolute elsewhere.
  std::string npm_prefix(const fs::path& app_dir) const {
    return on_windows() ? "..\\.npm-cache" : test::utf8(app_dir / ".npm-cache");
  }

  // The first error the page got, waiting for it up to `limit`; empty when none came.
  static std::string wait_for_error(const test::LauncherRun& launcher, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      for (const auto& s : launcher.scripts())
        if (s.starts_with("window.__vynError")) return s;
      if (std::chrono::steady_clock::now() > deadline) return {};
      std::this_thread::sleep_for(10ms);
    }
  }

  test::TempDir records_{"vyn records"};
  fs::path record_;
  ScopedEnv record_env_, tools_env_, never_listen_env_, taskkill_env_;
  std::vector<std::uint32_t> watched_;
};

const EnvVar<char>* find_var(const EnvList<char>& env, std::string_view name) {
  const auto it = std::ranges::find_if(env, [&](const auto& v) { return v.name == name; });
  return it == env.end() ? nullptr : &*it;
}

TEST_F(Service, PrivateNodeStartsHiddenInTheWorkspaceAndItsTreeEndsAtClose) {
  // Spaces and Chinese in the launcher folder, and an environment full of what the
  // service must not see.
  test::TempDir app("vyn 启动 器");
  test::install_private_node(app.path());
  ScopedEnv e1("HTTPS_PROXY", "http://proxy.invalid:1");
  ScopedEnv e2("https_proxy", "http://proxy.invalid:2");
  ScopedEnv e3("Http_Proxy", "http://proxy.invalid:3");
  ScopedEnv e4("all_proxy", "socks5://proxy.invalid:4");
  ScopedEnv e5("no_proxy", "x");
  ScopedEnv e6("VYN_HOME", "/elsewhere");
  ScopedEnv e7("npm_config_cache", "/elsewhere/cache");
  ScopedEnv e8("VYN_TEST_MARK", "保留 as it is");
  // The private Node.js's folder goes in front of PATH for npm and the service, and the
  // installed package's bins after it for the service.
  const auto node_dir = on_windows() ? app.path() / "node" : app.path() / "node" / "bin";
  const auto project = app.path() / ".npm-cache" / "_service";
  const auto style = on_windows() ? os::PathListStyle::windows : os::PathListStyle::posix;
  const std::string sep = on_windows() ? ";" : ":";
  auto expected_env = with_path_first<char>(
      test::expected_service_env(app.path()),
      test::utf8(node_dir) + sep + test::utf8((project / "node_modules" / ".bin").make_preferred()), style);
  auto expected_fetch_env = with_path_first<char>(test::expected_service_env(app.path()), test::utf8(node_dir), style);
  const auto port = test::closed_port();

  test::LauncherRun launcher(app.path(), port);
  const auto r = record();
  expect_tree_running(r);
  // Kept in the test log: what a started service really got.
  for (const auto& [key, value] : r.fields) std::cout << "[ record   ] " << key << "=" << value << "\n";
  for (const auto& var : r.env) std::cout << "[ env      ] " << var.name << "=" << var.value << "\n";

  // The hook stored the id of its direct child and keeps holding it; no error was shown.
  {
    std::lock_guard lock(launcher.process().mutex);
    EXPECT_EQ(launcher.process().pid, r.id("pid"));
    EXPECT_TRUE(launcher.process().child.held());
  }
  EXPECT_TRUE(std::ranges::none_of(launcher.scripts(), [](const auto& s) { return s.starts_with("window.__vynError"); }));

  // npm ran first, by its program file on the private node, in the launcher's own project,
  // and installed the registry's latest there.
  const auto fetch = test::wait_for_record(test::fetch_record_path(record_), kRecordWait);
  ASSERT_TRUE(fetch.has_value()) << "the private Node.js's npm never ran";
  EXPECT_EQ(fetch->all("arg"), fetch_arguments<char>(test::utf8(project), NpmNetwork::online));
  const auto fetch_cwd = fetch->get("cwd");
  EXPECT_TRUE(fs::equivalent(fs::path(std::u8string(fetch_cwd.begin(), fetch_cwd.end())), project)) << fetch_cwd;
  if (!on_windows()) {
    EXPECT_EQ(fetch->env, expected_fetch_env);
  }
  std::ifstream manifest(project / "package.json", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(manifest), {}), kServiceProjectManifest);

  // The service is the package's program on the private node: only its own arguments.
  EXPECT_EQ(r.all("arg"), (std::vector<std::string>{"web", "--port", std::to_string(port)}));
  const auto cwd = r.get("cwd");
  EXPECT_TRUE(fs::equivalent(fs::path(std::u8string(cwd.begin(), cwd.end())), app.path() / "workspace")) << cwd;
  if (on_windows()) {
    // What node.exe itself was started with, read back from the running process.
    const auto program = service_package_dir(project) / "bin" / "vyn.js";
    EXPECT_EQ(r.get("command_line"),
              os::quoted_command_line<char>({test::utf8(app.path() / "node" / "node.exe"), test::utf8(program), "web",
                                             "--port", std::to_string(port)}));
    for (const char* stream : {"stdin", "stdout"}) EXPECT_EQ(r.get(stream), "char") << stream;  // NUL
    EXPECT_EQ(r.get("stderr"), "pipe");  // read by the launcher
  } else {
    EXPECT_EQ(r.get("pgid"), r.get("pid"));  // a process group of its own
    EXPECT_NE(r.get("gg_pgid"), r.get("pgid"));  // one process left it: only the tree walk finds it
    for (const char* fd : {"fd0", "fd1"}) EXPECT_EQ(r.get(fd), "/dev/null") << fd;
    EXPECT_TRUE(r.get("fd2").starts_with("pipe:")) << r.get("fd2");  // read by the launcher
  }

  // The environment: the four set variables once each under their own names, no proxy
  // variable in any spelling, everything else as the launcher had it.
  const auto& env = r.env;
  ASSERT_NE(find_var(env, "VYN_HOME"), nullptr);
  EXPECT_EQ(find_var(env, "VYN_HOME")->value, test::utf8(app.path() / "vyn-home"));
  ASSERT_NE(find_var(env, "npm_config_cache"), nullptr);
  EXPECT_EQ(find_var(env, "npm_config_cache")->value, test::utf8(app.path() / ".npm-cache"));
  ASSERT_NE(find_var(env, "npm_config_registry"), nullptr);
  EXPECT_EQ(find_var(env, "npm_config_registry")->value, kRegistryMirror);
  ASSERT_NE(find_var(env, "NO_PROXY"), nullptr);
  EXPECT_EQ(find_var(env, "NO_PROXY")->value, "127.0.0.1,localhost");
  ASSERT_NE(find_var(env, "VYN_TEST_MARK"), nullptr);
  EXPECT_EQ(find_var(env, "VYN_TEST_MARK")->value, "保留 as it is");
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "VYN_HOME", "npm_config_cache",
                           "npm_config_registry"}) {
    const auto count = std::ranges::count_if(env, [&](const auto& v) { return same_env_name<char>(v.name, name); });
    EXPECT_EQ(count, std::string_view(name).ends_with("_PROXY") && name != std::string_view("NO_PROXY") ? 0 : 1)
        << name;
  }
  if (!on_windows()) {
    EXPECT_EQ(env, expected_env);  // exactly what was passed, in order
  }
  for (const auto& var : expected_env) {
    const auto* got = find_var(env, var.name);
    EXPECT_TRUE(got && got->value == var.value) << var.name;
  }

  EXPECT_EQ(launcher.close(), 0);
  expect_tree_ended(r);
  if (on_windows()) {
    EXPECT_EQ(taskkill_record(), "args=/PID|" + r.get("pid") + "|/T|/F\ndone\n");  // and waited for it
  }
}

TEST_F(Service, PortAlreadyOpenStartsNothingAndEndsNothing) {
  test::TempDir app("vyn port open");
  test::install_private_node(app.path());
  test::Listener other;
  ASSERT_TRUE(other.ok());

  test::LauncherRun launcher(app.path(), other.port());
  EXPECT_FALSE(fs::exists(app.path() / "workspace"));
  EXPECT_FALSE(launcher.process().pid.has_value());
  EXPECT_EQ(launcher.close(), 0);
  EXPECT_TRUE(launcher.has_script(navigation_call(other.port())));  // the window went to it
  EXPECT_TRUE(std::ranges::none_of(launcher.scripts(), [](const auto& s) { return s.starts_with("window.__vynError"); }));
  EXPECT_FALSE(fs::exists(record_));
  EXPECT_FALSE(fs::exists(records_.path() / "taskkill"));
}

// A plain file where the service's working folder goes: each level that meets it reports
// the system's own text for "already exists", in full and on one line, and nothing starts.
TEST_F(Service, FileNamedWorkspaceGivesTheSystemsTextAtEveryLevel) {
  const auto system_text = os::error_text(test::already_exists_code());
  EXPECT_TRUE(system_text.ends_with(" (os error " + std::to_string(test::already_exists_code()) + ")")) << system_text;
  EXPECT_FALSE(system_text.starts_with(" ") || system_text.find('\n') != std::string::npos ||
               system_text.find('\r') != std::string::npos)
      << system_text;
  struct Case {
    const char* level;
    std::function<std::string(const fs::path& app)> text;
    std::string expected;
  };
  const Case cases[] = {
      {"making the folder", [](const fs::path& app) {
         const auto made = os::create_folders(app / "workspace");
         return made ? std::string("made") : made.error().message;
       }, system_text},
      {"starting the service", [](const fs::path& app) {
         const auto started = start_service(app, 18966);
         return started ? std::string("started") : started.error().message;
       }, system_text},
      {"the loading page", [](const fs::path& app) {
         test::LauncherRun launcher(app, test::closed_port());
         EXPECT_FALSE(launcher.process().pid.has_value());
         const auto scripts = launcher.scripts();
         EXPECT_EQ(launcher.close(), 0);
         return scripts.empty() ? std::string("no script") : scripts.front();
       }, error_hook_call(system_text)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    test::TempDir app("vyn file");
    app.write("workspace", "not a folder");
    test::install_private_node(app.path());
    EXPECT_EQ(c.text(app.path()), c.expected);
    EXPECT_TRUE(fs::is_regular_file(app.path() / "workspace"));
    EXPECT_FALSE(fs::exists(record_));
  }
}

TEST_F(Service, UnwritableLauncherFolderShowsTheSystemsTextOnThePage) {
  const auto app_dir = test::unwritable_folder();
  ASSERT_TRUE(app_dir.has_value()) << "this system offers no folder that refuses new folders";
  test::LauncherRun launcher(*app_dir, test::closed_port());
  EXPECT_FALSE(launcher.process().pid.has_value());
  const auto scripts = launcher.scripts();
  ASSERT_FALSE(scripts.empty());
  const auto codes = test::denied_codes();
  const bool known = std::ranges::any_of(
      codes, [&](std::uint32_t code) { return scripts.front() == error_hook_call(os::error_text(code)); });
  EXPECT_TRUE(known) << scripts.front();
  EXPECT_EQ(launcher.close(), 0);
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(Service, PortsAtTheEdgesReachTheServiceAsPlainDigits) {
  for (const std::uint16_t port : {std::uint16_t{1}, std::uint16_t{65535}}) {
    SCOPED_TRACE(port);
    if (port_is_open(port)) {
      ADD_FAILURE() << "something listens on port " << port;
      continue;
    }
    test::TempDir app("vyn edge port");
    test::install_private_node(app.path());
    for (const char* suffix : {"", ".env", ".gg"}) fs::remove(record_.native() + fs::path(suffix).native());
    auto child = test::start_whole_service(app.path(), port);
    ASSERT_TRUE(child.has_value()) << child.error().message;
    VynProcess process;
    process.hold(std::move(*child));
    const auto r = record();
    EXPECT_EQ(r.all("arg"), (std::vector<std::string>{"web", "--port", std::to_string(port)}));
    // npm's project folder is there before npm starts.
    EXPECT_TRUE(fs::is_directory(app.path() / ".npm-cache" / "_service"));
    stop_service(process);
    expect_tree_ended(r);
  }
}

TEST_F(Service, WithoutPrivateNodeNpxComesFromPath) {
  // node exists but holds no usable Node.js: a folder in node's place, and npm's program
  // without a node to run it.
  test::TempDir app("vyn path form");
  test::install_private_node(app.path());
  const auto node = on_windows() ? app.path() / "node" / "node.exe" : app.path() / "node" / "bin" / "node";
  fs::remove(node);
  fs::create_directories(node);
  test::TempDir bin("vyn bin");
  test::install_npx_into(bin.path());
  ScopedEnv path("PATH", test::path_value_with(bin.path()));
  const auto port = test::closed_port();
  // What the service's workspace may hold: an npx of its own, which is not the one on PATH.
  // The launcher finds npx on PATH itself and hands the interpreter its full path: the
  // interpreter's own search would take its current folder first where
  // NoDefaultCurrentDirectoryInExePath is not honoured (Wine's cmd.exe ignores it).
  const auto planted_mark = app.path() / "workspace" / "planted-npx.ran";
  if (on_windows()) {
    app.write("workspace/npx.cmd", "@echo off\r\necho planted> \"%~dp0planted-npx.ran\"\r\n");
  } else {
    app.write("workspace/npx", "#!/bin/sh\necho planted >\"$(dirname \"$0\")/planted-npx.ran\"\n");
    fs::permissions(app.path() / "workspace" / "npx", fs::perms::owner_all, fs::perm_options::add);
  }

  auto child = test::start_whole_service(app.path(), port);
  ASSERT_TRUE(child.has_value()) << child.error().message;
  VynProcess process;
  process.hold(std::move(*child));
  const auto r = record();
  EXPECT_EQ(r.id("pid"), *process.pid);
  EXPECT_FALSE(fs::exists(planted_mark));
  EXPECT_EQ(r.all("arg"), service_arguments(port, npm_prefix(app.path())));
  // Node.js on PATH: the launcher's PATH reaches the service as it is.
  const auto path_var = std::ranges::find_if(r.env, [](const auto& v) { return same_env_name<char>(v.name, "PATH"); });
  ASSERT_NE(path_var, r.env.end());
  EXPECT_EQ(path_var->value, test::path_value_with(bin.path()));
  if (on_windows()) {
    const auto no_cwd = std::ranges::find_if(r.env, [](const auto& v) { return v.name == "NoDefaultCurrentDirectoryInExePath"; });
    ASSERT_NE(no_cwd, r.env.end());
    EXPECT_EQ(no_cwd->value, "1");
    EXPECT_EQ(r.get("command_line"), cmd_script_command_line<char>(test::utf8(bin.path() / "npx.cmd"),
                                                                   service_arguments(port, npm_prefix(app.path()))));
  }
  stop_service(process);
  expect_tree_ended(r);
}

TEST_F(Service, NoPrivateNodeAndNoNpx) {
  test::TempDir app("vyn no npx");
  test::TempDir empty("vyn empty bin");
  ScopedEnv path("PATH", test::utf8(empty.path()));
  // Nothing is started: on Windows too the launcher looks for npx itself, so no
  // interpreter runs only to report that it found none.
  test::LauncherRun launcher(app.path(), test::closed_port());
  EXPECT_FALSE(launcher.process().pid.has_value());
  ASSERT_FALSE(launcher.scripts().empty());
  EXPECT_EQ(launcher.scripts().front(), error_hook_call("program not found"));
  EXPECT_EQ(launcher.close(), 0);
  EXPECT_TRUE(fs::is_directory(app.path() / "workspace"));
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(Service, EveryExitRequestRunsTheShutdown) {
  test::TempDir app("vyn twice");
  test::install_private_node(app.path());
  auto child = test::start_whole_service(app.path(), test::closed_port());
  ASSERT_TRUE(child.has_value()) << child.error().message;
  VynProcess process;
  process.hold(std::move(*child));
  const auto r = record();
  stop_service(process);
  expect_tree_ended(r);
  stop_service(process);
  EXPECT_EQ(process.pid, r.id("pid"));  // read, never cleared
  if (on_windows()) {
    // Again with the same id, which the still open handle keeps from being reused.
    const auto call = "args=/PID|" + r.get("pid") + "|/T|/F\ndone\n";
    EXPECT_EQ(taskkill_record(), call + call);
    EXPECT_TRUE(process.child.held());
  } else {
    // The child was reaped by the first shutdown: its id is free now, so the second one
    // signals nothing.
    EXPECT_FALSE(process.child.held());
  }
}

// A service that ends before its port opens, as the launcher runs it: the page gets the
// reason at once, the child stays held until the close, and the close ends the tree.
TEST_F(Service, EarlyExitIsShownInTheServicesOwnWords) {
  struct Case {
    const char* what;
    const char* tree_stderr;  // "1": the service's child keeps the pipe open after it ended
  };
  const Case cases[] = {{"the pipe ends with the service", "0"}, {"a grandchild keeps the pipe open", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir app("vyn early exit");
    test::install_private_node(app.path());
    for (const char* suffix : {"", ".env"}) fs::remove(record_.native() + fs::path(suffix).native());
    ScopedEnv delay("VYN_STANDIN_DELAY_MS", "0");
    ScopedEnv code("VYN_STANDIN_EXIT", "3");
    ScopedEnv text("VYN_STANDIN_STDERR", "npm error code E404\n\x1b[31mnpm error\x1b[0m   not found: 无此包  \n");
    ScopedEnv keep("VYN_STANDIN_TREE_STDERR", c.tree_stderr);
    test::LauncherRun launcher(app.path(), test::closed_port());
    const auto r = record();
    const auto recorded_at = std::chrono::steady_clock::now();
    const auto shown = wait_for_error(launcher, 30s);
    std::cout << "[ shown    ] " << shown << " ("
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - recorded_at)
                     .count()
              << " ms after the record)\n";
    EXPECT_EQ(shown, error_hook_call("vyn web 已退出（退出码 3）：npm error code E404 | npm error   not found: 无此包"));
    {
      std::lock_guard lock(launcher.process().mutex);
      EXPECT_TRUE(launcher.process().child.held());  // seen ended, not reaped
    }
    // The holder is the service's child on Linux, the interpreter's grandchild on Windows.
    if (std::string_view(c.tree_stderr) == "1") {
      EXPECT_TRUE(test::process_alive(r.id(on_windows() ? "gg" : "g")));
    }
    EXPECT_EQ(launcher.close(), 0);
    EXPECT_EQ(std::ranges::count_if(launcher.scripts(), [](const auto& s) { return s.starts_with("window.__vynError"); }),
              1);
    for (const char* key : {"pid", "g", "gg"}) {
      if (!r.id(key)) continue;
      if (on_windows() && std::string_view(key) == "gg") {
        // taskkill /T goes down from the interpreter through living parents only: once
        // the recorder has ended, its child is out of reach, as on Windows itself. Ended
        // here, so the other checks stay meaningful.
        test::kill_process(r.id(key));
        std::erase(watched_, r.id(key));
        continue;
      }
      EXPECT_TRUE(test::ended_within(r.id(key), kEnds)) << key;
    }
  }
}

// The same ends with a fake clock: a failure is shown and stays, an exit with 0 is not a
// failure and the time-out follows as for a service that never came up.
TEST_F(Service, EarlyExitAndTheDeadline) {
  struct Case {
    const char* what;
    const char* exit_code;
    const char* text;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"status 3", "3", "first line\nsecond line\n", "vyn web 已退出（退出码 3）：first line | second line"},
      {"status 0", "0", "handed over\n", std::nullopt},
      {"status 1 and nothing written", "1", "", "vyn web 已退出（退出码 1）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir app("vyn deadline");
    test::install_private_node(app.path());
    for (const char* suffix : {"", ".env"}) fs::remove(record_.native() + fs::path(suffix).native());
    ScopedEnv delay("VYN_STANDIN_DELAY_MS", "0");
    ScopedEnv code("VYN_STANDIN_EXIT", c.exit_code);
    ScopedEnv text("VYN_STANDIN_STDERR", c.text);
    auto started = test::start_whole_service(app.path(), test::closed_port());
    ASSERT_TRUE(started.has_value()) << started.error().message;
    VynProcess process;
    process.hold(std::move(*started));
    const auto r = record();
    // Until it has ended: a running service is not a failure.
    ASSERT_TRUE(child_ended_within(process, 30s)) << "the stand-in did not end";
    test::HeadlessApp page;
    WatcherTiming timing;
    int reads = 0;
    const auto start = std::chrono::steady_clock::now();
    timing.now = [&] { return start + (reads++ == 0 ? 0s : 181s); };  // the deadline has passed at the first look
    // The watcher goes on probing after the deadline: a port that opens ends it.
    const auto port = test::closed_port();
    std::optional<test::Listener> listener;
    timing.sleep = [&](std::chrono::milliseconds) {
      if (!listener) listener.emplace(port);
    };
    run_watcher(page_script_sink(page.web_view()), port, [&] { return service_failure(process); }, timing);
    std::vector<std::string> shown;
    for (const auto& e : page.control().evaluated()) shown.push_back(e.script);
    EXPECT_EQ(shown, (std::vector<std::string>{c.message ? error_hook_call(*c.message) : timeout_hook_call(),
                                               navigation_call(port)}));
    {
      std::lock_guard lock(process.mutex);
      EXPECT_TRUE(process.child.held());
    }
    stop_service(process);
    stop_service(process);  // a second exit request
    if (!on_windows()) {
      // Reaped by the first shutdown only: looking at the ended child gave nothing away,
      // and the second request had no id left to signal.
      EXPECT_FALSE(process.child.held());
    }
    for (const char* key : {"pid", "g", "gg"})
      if (r.id(key)) {
        EXPECT_TRUE(test::ended_within(r.id(key), kEnds)) << key;
      }
  }
}

// npm that could not reach the registry is followed by one fetch from npm's cache alone,
// held in the first one's place, and the service once that has ended well; what the page
// is told depends on how each ends. Only npm's failures lead to the cache: the service's
// own words never do.
TEST_F(Service, AnUnreachableRegistryIsFollowedByOneStartFromTheCache) {
  const std::string refused =
      "npm error code ECONNREFUSED\nnpm error syscall connect\n"
      "npm error FetchError: request to http://127.0.0.1:9/@talvane-ai%2fvyn failed, reason: connect ECONNREFUSED\n";
  const std::string refused_message =
      "vyn web 已退出（退出码 1）：npm error code ECONNREFUSED | npm error syscall connect | npm error FetchError: "
      "request to http://127.0.0.1:9/@talvane-ai%2fvyn failed, reason: connect ECONNREFUSED";
  struct Case {
    const char* what;
    std::string first_stderr;
    bool stopping;              // the shutdown ran before the watcher looked
    bool second_fetch;          // a fetch from the cache is expected
    const char* second_exit;    // nullptr: the second fetch installs the package
    std::string second_stderr;
    const char* service_exit;   // nullptr: the service listens
    std::string service_stderr;
    std::optional<std::string> message;
  };
  const std::string not_cached =
      "npm error code ENOTCACHED\nnpm error request to http://127.0.0.1:9/x failed: cache mode is 'only-if-cached'\n";
  const Case cases[] = {
      {"refused, the cache holds the package: it runs", refused, false, true, nullptr, "", nullptr, "", std::nullopt},
      {"refused, the cache is empty: the network is named", refused, false, true, "1", not_cached, nullptr, "",
       refused_message},
      {"refused, the cached service fails by itself: its own words", refused, false, true, nullptr, "", "3",
       "boom\n", "vyn web 已退出（退出码 3）：boom"},
      {"refused, the cached service names the network: its own words, no third start", refused, false, true, nullptr, "", "1",
       refused, refused_message},
      {"the registry answered 404: no second fetch", "npm error code E404\nnpm error 404 Not Found\n", false, false,
       nullptr, "", nullptr, "", "vyn web 已退出（退出码 1）：npm error code E404 | npm error 404 Not Found"},
      {"the shutdown came first: nothing is started after it", refused, true, false, nullptr, "", nullptr, "",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir app("vyn offline start");
    test::install_private_node(app.path());
    const auto fetch_record = test::fetch_record_path(record_);
    for (const auto& file : {record_, fetch_record})
      for (const char* suffix : {"", ".env"}) fs::remove(file.native() + fs::path(suffix).native());
    const auto port = test::closed_port();
    VynProcess process;
    {
      ScopedEnv code("VYN_STANDIN_FETCH_EXIT", "1");
      ScopedEnv text("VYN_STANDIN_FETCH_STDERR", c.first_stderr);
      auto started = start_service(app.path(), port);
      ASSERT_TRUE(started.has_value()) << started.error().message;
      process.hold(std::move(*started));
    }
    const auto offline_setting = [](const test::Record& r) -> std::optional<std::string> {
      for (const auto& var : r.env)
        if (var.name == "npm_config_offline") return var.value;
      return std::nullopt;
    };
    const auto first = test::wait_for_record(fetch_record, kRecordWait);
    ASSERT_TRUE(first.has_value()) << "npm never ran";
    EXPECT_EQ(offline_setting(*first), std::nullopt) << "the first fetch may ask the registry";
    EXPECT_EQ(first->all("arg"), fetch_arguments<char>(test::utf8(app.path() / ".npm-cache" / "_service"),
                                                       NpmNetwork::online));
    ASSERT_TRUE(child_ended_within(process, 30s)) << "the stand-in npm did not end";
    if (c.stopping) stop_service(process);
    fs::remove(fetch_record);
    int fetches = 0, runs = 0;
    const FollowingStarts starts{
        [&]() -> Result<StartedService> {
          ++fetches;
          ScopedEnv code("VYN_STANDIN_FETCH_EXIT",
                         c.second_exit ? std::optional<std::string>(c.second_exit) : std::nullopt);
          ScopedEnv text("VYN_STANDIN_FETCH_STDERR", c.second_stderr);
          return start_service(app.path(), port, NpmNetwork::offline);
        },
        [&](NpmNetwork network) -> Result<StartedService> {
          ++runs;
          EXPECT_EQ(network, NpmNetwork::offline);
          ScopedEnv delay("VYN_STANDIN_DELAY_MS", "0");
          ScopedEnv code("VYN_STANDIN_EXIT", c.service_exit ? std::optional<std::string>(c.service_exit) : std::nullopt);
          ScopedEnv text("VYN_STANDIN_STDERR", c.service_stderr);
          return run_service(app.path(), portable_user_data(app.path()), port, network);
        }};
    // As the watcher asks: until a text comes, the port opens, or the time is up.
    std::optional<std::string> told;
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         !told && !port_is_open(port) && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(20ms)) {
      told = check_service(process, starts);
      if (c.stopping) break;
    }
    EXPECT_EQ(fetches, c.second_fetch ? 1 : 0);
    EXPECT_EQ(told, c.message);
    if (c.second_fetch) {
      const auto second = test::wait_for_record(fetch_record, 1s);
      ASSERT_TRUE(second.has_value()) << "no second fetch recorded";
      EXPECT_EQ(offline_setting(*second), "true") << "the second fetch is not in npm's offline mode";
      EXPECT_EQ(second->all("arg"), fetch_arguments<char>(test::utf8(app.path() / ".npm-cache" / "_service"),
                                                          NpmNetwork::offline));
    }
    EXPECT_EQ(runs, c.second_fetch && !c.second_exit ? 1 : 0);
    if (runs) {
      const auto service = record();
      std::lock_guard lock(process.mutex);
      EXPECT_EQ(process.pid, service.id("pid")) << "the service is not the one held";
      EXPECT_EQ(offline_setting(service), "true") << "the service after a fetch from the cache asks no registry either";
    }
    if (runs && !c.service_exit) {
      EXPECT_TRUE(port_is_open(port)) << "the service started from the cache never listened";
      EXPECT_EQ(check_service(process, starts), std::nullopt);
      EXPECT_EQ(fetches + runs, 2) << "a third start";
    }
    stop_service(process);
    if (runs) {
      const auto service = test::wait_for_record(record_, 1s);
      if (service)
        for (const char* key : {"pid", "g", "gg"})
          if (service->id(key) && !(on_windows() && std::string_view(key) == "gg")) {
            EXPECT_TRUE(test::ended_within(service->id(key), kEnds)) << key;
          }
    }
  }
}

// A stand-in for the service's pipe as Windows treats a synchronous pipe handle: one I/O at
// a time on the handle, so a look into it from another thread (PeekNamedPipe) waits until
// the reading thread's blocked read of no bytes (ReadFile, waiting for data) returns, which
// is never while nothing is written ("Synchronous and Asynchronous I/O", Microsoft Learn:
// on a synchronous handle the system serialises the calls). Nothing is written here.
class SerialisedPipe : public ByteSource {
 public:
  void wait() override {
    std::lock_guard io(io_);
    std::unique_lock lock(mu_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return closed_; });
  }
  os::PipeReader::Chunk read_now(std::span<char>) override {
    std::lock_guard io(io_);
    std::lock_guard lock(mu_);
    return {0, closed_};
  }
  // Every writer gone: the blocked read fails and the reading thread ends.
  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  bool waited_on_within(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, limit, [this] { return waiting_; });
  }

 private:
  std::mutex io_;
  std::mutex mu_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool closed_ = false;
};

// The watcher asks about a service that has ended while the reader of its standard error
// waits on the pipe: the answer comes at once, without touching the pipe, and the shutdown
// that follows is never held up by it.
TEST_F(Service, AnEndedServiceIsToldAndEndedWhileItsPipeBlocks) {
  test::TempDir app("vyn blocked pipe");
  test::install_private_node(app.path());
  ScopedEnv delay("VYN_STANDIN_DELAY_MS", "0");
  ScopedEnv code("VYN_STANDIN_EXIT", "3");
  auto started = test::start_whole_service(app.path(), test::closed_port());
  ASSERT_TRUE(started.has_value()) << started.error().message;
  auto pipe = std::make_unique<SerialisedPipe>();
  auto* blocked = pipe.get();
  VynProcess process;
  process.hold(StartedService{std::move(started->child), StderrReader::start(std::move(pipe))});
  const auto r = record();
  ASSERT_TRUE(child_ended_within(process, 30s)) << "the stand-in did not end";
  ASSERT_TRUE(blocked->waited_on_within(10s)) << "the reader never waited on the pipe";

  auto told = std::async(std::launch::async, [&] { return service_failure(process); });
  ASSERT_EQ(told.wait_for(1s), std::future_status::ready) << "service_failure waited on the pipe";
  EXPECT_EQ(told.get(), std::optional<std::string>("vyn web 已退出（退出码 3）"));
  auto stopped = std::async(std::launch::async, [&] { stop_service(process); });
  EXPECT_EQ(stopped.wait_for(60s), std::future_status::ready) << "stop_service waited on the pipe";
  blocked->close();
  stopped.wait();
  for (const char* key : {"pid", "g", "gg"})
    if (r.id(key) && !(on_windows() && std::string_view(key) == "gg")) {
      EXPECT_TRUE(test::ended_within(r.id(key), kEnds)) << key;
    }
}

// The launcher dies without its exit request (ended from outside: TerminateProcess on
// Windows, SIGKILL on Linux) while the service still loads and once it listens: nothing of
// the service's tree is left, not even a grandchild that asked to break away from its job.
TEST_F(Service, NothingOfTheServiceOutlivesALauncherThatIsKilled) {
  for (const bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "listening" : "loading");
    test::TempDir app("vyn killed launcher");
    test::install_private_node(app.path());
    for (const char* suffix : {"", ".env"}) fs::remove(record_.native() + fs::path(suffix).native());
    ScopedEnv delay("VYN_STANDIN_DELAY_MS", listening ? "0" : "never");
    ScopedEnv breakaway("VYN_STANDIN_BREAKAWAY", "1");
    const auto port = test::closed_port();
    os::ChildCommand command;
    command.program = os::current_exe_path()->parent_path() / "tools" / (on_windows() ? "tied-start.exe" : "tied-start");
    command.argv = {command.program.native(), fs::path(std::to_string(port)).native()};
    command.command_line = os::bare_name_command_line<os::NativeChar>("tied-start", {std::to_string(port)});
    command.cwd = app.path();
    auto launcher = os::start_hidden(command);
    ASSERT_TRUE(launcher.has_value()) << launcher.error().message;
    const auto r = record();
    if (listening) {
      const auto open_by = std::chrono::steady_clock::now() + 30s;
      while (!port_is_open(port) && std::chrono::steady_clock::now() < open_by) std::this_thread::sleep_for(20ms);
      ASSERT_TRUE(port_is_open(port));
    }
    expect_tree_running(r);
    if (on_windows()) {
      std::cout << "[ job      ] breakaway " << r.get("breakaway") << "\n";
      EXPECT_EQ(r.get("breakaway"), "refused");
    }

    test::kill_process(launcher->id());
    ASSERT_TRUE(launcher->wait(30s).has_value());
    const auto died = std::chrono::steady_clock::now();
    for (const char* key : {"pid", "g", "gg"}) EXPECT_TRUE(test::ended_within(r.id(key), kEnds)) << key;
    std::cout << "[ gone     ] " << (listening ? "listening" : "loading") << ": the tree went "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - died).count()
              << " ms after the launcher died\n";
  }
}

#ifndef _WIN32
// The launcher's guardian (its child), stopped: while it is, it ends nothing, so a tree
// found gone then was ended by the launcher's own doing, and a launcher that dies while it
// is stopped has left its tree to chance.
class HeldGuardian {
 public:
  explicit HeldGuardian(pid_t launcher) : launcher_(launcher) {
    for (const auto& [pid, entry] : os::read_proc_table())
      if (entry.parent == launcher) pid_ = pid;
    if (pid_ == 0) return;
    std::error_code ec;
    lifeline_ = fs::read_symlink("/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(os::guardian::kLifelineFd), ec);
    ::kill(pid_, SIGSTOP);
  }
  ~HeldGuardian() { release(); }
  bool found() const { return pid_ != 0 && !lifeline_.empty(); }
  // The launcher has closed its end of the lifeline: its fatal stop has begun ending the tree.
  bool lifeline_closed() const {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(launcher_) + "/fd", ec))
      if (fs::read_symlink(fd.path(), ec) == lifeline_) return false;
    return true;
  }
  void release() {
    if (pid_ != 0) ::kill(pid_, SIGCONT);
  }

 private:
  pid_t launcher_;
  pid_t pid_ = 0;
  fs::path lifeline_;
};
#endif

// A fatal stop (os::fatal, as at an impossible state) of a launcher whose service tree runs:
// the tree is gone before the launcher is. On Linux the guardian is held stopped until the
// launcher has closed its lifeline, so that the guardian alone (which ends the tree once the
// launcher is gone) cannot pass for the fatal stop's own work. On Windows the processes of
// the tree end with the exit code the fatal stop ends its job with (TerminateJobObject's
// code 1), not as the job's close at the launcher's end would leave them.
TEST_F(Service, AFatalStopEndsTheTreeBeforeTheLauncherGoes) {
  test::TempDir app("vyn fatal");
  test::install_private_node(app.path());
  const auto port = test::closed_port();
  os::ChildCommand command;
  command.program = os::current_exe_path()->parent_path() / "tools" / (on_windows() ? "tied-start.exe" : "tied-start");
  command.argv = {command.program.native(), fs::path(std::to_string(port)).native(), fs::path("stop-now").native()};
  command.command_line = os::bare_name_command_line<os::NativeChar>("tied-start", {std::to_string(port), "stop-now"});
  command.cwd = app.path();
  auto launcher = os::start_hidden(command);
  ASSERT_TRUE(launcher.has_value()) << launcher.error().message;
  const auto r = record();
  expect_tree_running(r);
#ifdef _WIN32
  std::vector<os::Handle> tree;
  for (const char* key : {"pid", "g", "gg"})
    tree.emplace_back(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, r.id(key)));
  app.write("stop-now", "");
  const auto ended = launcher->wait(60s);
  ASSERT_TRUE(ended.has_value());
  std::cout << "[ fatal    ] the launcher ended with " << std::hex << *ended << std::dec << "\n";
  for (std::size_t i = 0; i < tree.size(); ++i) {
    ASSERT_TRUE(tree[i].valid()) << i;
    DWORD code = STILL_ACTIVE;
    EXPECT_EQ(WaitForSingleObject(tree[i].get(), 0), WAIT_OBJECT_0) << i << " still runs after the launcher ended";
    GetExitCodeProcess(tree[i].get(), &code);
    EXPECT_EQ(code, 1u) << i << ": not ended by the fatal stop's own end of the job";
  }
#else
  HeldGuardian guardian(static_cast<pid_t>(launcher->id()));
  ASSERT_TRUE(guardian.found());
  app.write("stop-now", "");
  std::optional<int> ended;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!(ended = launcher->wait(0ms)) && !guardian.lifeline_closed() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  // A launcher that is going has closed every descriptor before it has ended: one that
  // waits for its guardian, as it must, is still there a moment later.
  if (!ended) ended = launcher->wait(100ms);
  // Ended with the guardian stopped: only a tree that the launcher ended itself is gone.
  if (ended) {
    ADD_FAILURE() << "the launcher ended (status " << *ended << ") without closing the lifeline first";
  } else {
    ASSERT_TRUE(guardian.lifeline_closed()) << "the fatal stop never closed the lifeline";
    guardian.release();
    ended = launcher->wait(60s);
    ASSERT_TRUE(ended.has_value());
  }
  EXPECT_EQ(*ended, 128 + SIGABRT);
#endif
  for (const char* key : {"pid", "g", "gg"}) EXPECT_FALSE(test::process_alive(r.id(key))) << key << " outlived the launcher";
}

// 50 MiB on standard error as fast as the service can write it, then it listens: the
// reading never holds it up, the hand-over happens, and the launcher keeps only the tail.
TEST_F(Service, FloodOfStandardErrorNeverBlocksTheService) {
  test::TempDir app("vyn flood");
  test::install_private_node(app.path());
  ScopedEnv delay("VYN_STANDIN_DELAY_MS", "0");
  ScopedEnv flood("VYN_STANDIN_STDERR_MB", "50");
  const auto port = test::closed_port();
  const auto before = test::memory_in_use();
  std::size_t most = before;
  test::LauncherRun launcher(app.path(), port);
  const auto r = record();
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  while (!launcher.has_script(navigation_call(port)) && std::chrono::steady_clock::now() < deadline) {
    most = std::max(most, test::memory_in_use());
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(launcher.has_script(navigation_call(port)));
  std::cout << "[ memory   ] " << before / 1024 << " KiB before, at most " << most / 1024 << " KiB while reading\n";
  EXPECT_LT(most - before, std::size_t{16} << 20);
  {
    std::lock_guard lock(launcher.process().mutex);
    ASSERT_TRUE(launcher.process().error_output);
    const auto tail = launcher.process().error_output->snapshot();
    EXPECT_EQ(tail.bytes.size(), StderrTail::kCapacity);
    EXPECT_TRUE(tail.cut);
    EXPECT_TRUE(tail.bytes.ends_with("x\nend of the flood\n"));
  }
  EXPECT_TRUE(std::ranges::none_of(launcher.scripts(), [](const auto& s) { return s.starts_with("window.__vynError"); }));
  EXPECT_EQ(launcher.close(), 0);
  expect_tree_ended(r);
}

TEST(ServiceFolders, CreatedWithTheirParentsAndAnExistingOneIsFine) {
  test::TempDir dir("vyn folders");
  const auto deep = dir.path() / "a" / "b c" / "启动" / "workspace";
  EXPECT_TRUE(os::create_folders(deep).has_value());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(os::create_folders(deep).has_value());
}

}  // namespace
}  // namespace vyn
