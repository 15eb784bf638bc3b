#include "support/service_fixture.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "launcher/service_command.h"
#include "launcher/service_env.h"
#include "os/environment.h"
#include "os/exe_path.h"
#include "support/read_all.h"
#include "support/source_path.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>

#include "os/win32/wide.h"
#else
#include <malloc.h>
#include <signal.h>
#include <unistd.h>
#ifdef __SANITIZE_ADDRESS__
// The ASan runtime's count of live heap bytes (its allocator_interface.h, which not every
// compiler ships).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <cerrno>
#endif

namespace vyn::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path fixture(std::string_view name) { return source_path("tests/fixtures/service") / name; }

#ifdef _WIN32
std::string to_utf8(const std::wstring& s) { return os::to_utf8(s); }
#else
std::string to_utf8(const std::string& s) { return s; }
#endif

}  // namespace

std::string utf8(const fs::path& path) {
  const auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

#ifdef _WIN32
void install_private_node(const fs::path& app_dir, const fs::path&) {
  const auto npm = app_dir / "node" / "node_modules" / "npm" / "bin";
  fs::create_directories(npm);
  fs::copy_file(os::current_exe_path()->parent_path() / "tools" / "recorder.exe", app_dir / "node" / "node.exe",
                fs::copy_options::overwrite_existing);
  std::ofstream(npm / "npm-cli.js") << "// npm's program file: node.exe (the recorder) reads only its name\n";
}
void install_npx_into(const fs::path& folder) {
  fs::create_directories(folder);
  fs::copy_file(fixture("npx.cmd"), folder / "npx.cmd", fs::copy_options::overwrite_existing);
}
std::string path_value_with(const fs::path& folder) { return utf8(folder); }
#else
namespace {
constexpr auto kRunnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
void copy_runnable(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, kRunnable);
}
// The node this test run finds on PATH, wherever that is installed.
std::optional<fs::path> node_on_path() {
  const char* path = std::getenv("PATH");
  for (std::string_view rest = path ? path : ""; !rest.empty();) {
    const auto colon = rest.find(':');
    const fs::path dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!dir.empty() && ::access((dir / "node").c_str(), X_OK) == 0) return fs::absolute(dir / "node");
  }
  return std::nullopt;
}
}  // namespace

void install_private_node(const fs::path& app_dir, const fs::path& service) {
  const auto bin = app_dir / "node" / "bin";
  const auto npm = app_dir / "node" / "lib" / "node_modules" / "npm" / "bin";
  copy_runnable(os::current_exe_path()->parent_path() / "tools" / "stand-in-node", bin / "node");
  // Without a node on PATH the link leads nowhere, and the first start says so.
  fs::create_symlink(node_on_path().value_or("/usr/bin/node"), bin / "real-node");
  copy_runnable(fixture("npm-cli.js"), npm / "npm-cli.js");
  copy_runnable(service.empty() ? fixture("npx") : service, npm / "service");
}
void install_npx_into(const fs::path& folder) { copy_runnable(fixture("npx"), folder / "npx"); }
// The stand-in is a Node.js script that starts sh and the core utilities: the folder of
// the node this test run finds comes along, wherever that is installed.
std::string path_value_with(const fs::path& folder) {
  std::string value = utf8(folder);
  const char* path = std::getenv("PATH");
  for (std::string_view rest = path ? path : ""; !rest.empty();) {
    const auto colon = rest.find(':');
    const fs::path dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!dir.empty() && ::access((dir / "node").c_str(), X_OK) == 0) {
      value += ":" + dir.string();
      break;
    }
  }
  return value + ":/usr/bin:/bin";
}
#endif

Result<StartedService> start_whole_service(const fs::path& app_dir, std::uint16_t port) {
  auto started = start_service(app_dir, port);
  if (!started || started->step != ServiceStep::fetch) return started;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::optional<os::ChildExit> fetched;
  while (!(fetched = started->child.peek_exit()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  if (!fetched || fetched->kind != os::ChildExit::Kind::code || fetched->value != 0)
    return std::unexpected(Error{"npm's fetch did not end well"});
  return run_service(app_dir, portable_user_data(app_dir), port);
}

fs::path fetch_record_path(const fs::path& record) { return fs::path(record.native() + fs::path(".fetch").native()); }

std::string Record::get(const std::string& key) const {
  const auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->second;
}

std::vector<std::string> Record::all(const std::string& key) const {
  std::vector<std::string> values;
  const auto [first, last] = fields.equal_range(key);
  for (auto it = first; it != last; ++it) values.push_back(it->second);
  return values;
}

std::uint32_t Record::id(const std::string& key) const {
  const auto text = get(key);
  return text.empty() ? 0 : static_cast<std::uint32_t>(std::stoul(text));
}

std::optional<Record> wait_for_record(const fs::path& file, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The record appears by rename, but under Wine a file that has just been renamed can
  // still read as empty for a moment: wait until it reads whole.
  for (;;) {
    Record record;
    if (fs::exists(file)) {
      std::istringstream lines(read_all(file));
      for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos) record.fields.emplace(line.substr(0, eq), line.substr(eq + 1));
      }
    }
    if (!record.fields.empty()) {
      const auto env = read_all(fs::path(file.native() + fs::path(".env").native()));
      for (std::size_t start = 0; start < env.size();) {
        auto end = env.find('\0', start);
        if (end == std::string::npos) end = env.size();
        if (auto var = os::parse_env_entry<char>(std::string_view(env).substr(start, end - start)))
          record.env.push_back(*var);
        start = end + 1;
      }
      return record;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

os::EnvList<char> expected_service_env(const fs::path& app_dir) {
  os::EnvList<char> out;
  for (const auto& var : service_environment(os::current_environment(), (app_dir / kVynHomeFolder).native(),
                                             (app_dir / kNpmCacheFolder).native()))
    out.push_back({to_utf8(var.name), to_utf8(var.value)});
  return out;
}

#ifdef _WIN32
namespace {
std::optional<std::string> get_env(const std::string& name) {
  const auto wide = os::to_wide(name);
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(wide.c_str(), value.data(), n));
  return os::to_utf8(value);
}
void put_env(const std::string& name, const std::optional<std::string>& value) {
  SetEnvironmentVariableW(os::to_wide(name).c_str(), value ? os::to_wide(*value).c_str() : nullptr);
}
}  // namespace

bool process_alive(std::uint32_t pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return false;
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

void kill_process(std::uint32_t pid) {
  if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
    TerminateProcess(h, 1);
    CloseHandle(h);
  }
}

std::size_t memory_in_use() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

std::uint32_t already_exists_code() { return ERROR_ALREADY_EXISTS; }
// Wine maps the Unix root to Z:, and /sys takes no new folders, not even from root.
std::optional<fs::path> unwritable_folder() {
  const fs::path sys = "Z:\\sys";
  if (fs::is_directory(sys)) return sys;
  return std::nullopt;
}
std::vector<std::uint32_t> denied_codes() { return {ERROR_ACCESS_DENIED}; }
#else
namespace {
std::optional<std::string> get_env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::optional<std::string>(v) : std::nullopt;
}
void put_env(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}
}  // namespace

bool process_alive(std::uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

void kill_process(std::uint32_t pid) { ::kill(static_cast<pid_t>(pid), SIGKILL); }

std::size_t memory_in_use() {
#ifdef __SANITIZE_ADDRESS__
  return __sanitizer_get_current_allocated_bytes();
#else
  const auto heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;  // in use in the arenas, and in blocks of their own
#endif
}

std::uint32_t already_exists_code() { return EEXIST; }
// sysfs takes no new folders, not even from root, who could write into any folder whose
// permissions merely forbid it.
std::optional<fs::path> unwritable_folder() { return fs::path("/sys"); }
std::vector<std::uint32_t> denied_codes() { return {EPERM, EACCES}; }
#endif

bool ended_within(std::uint32_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (process_alive(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)), old_(get_env(name_)) {
  put_env(name_, value);
}

ScopedEnv::~ScopedEnv() { put_env(name_, old_); }

}  // namespace vyn::test
