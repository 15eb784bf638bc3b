#pragma once
// What the service tests need around real child processes on either target: the npx
// stand-in in its places, the record it writes, the launcher's environment changed for
// one test, processes looked at and ended, and the system's error codes each case gives.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "launcher/service.h"
#include "os/env_list.h"

namespace vyn::test {

// A path as UTF-8, the way the stand-ins write paths into their records.
std::string utf8(const std::filesystem::path& path);

// The tests' private Node.js in the launcher folder (tests/fixtures/service/
// install-private-node): a node and npm's program file where the launcher looks for them.
// Its npm installs a package whose program is the stand-in service, or on Linux
// `service` when given; on Windows node.exe is the recorder, and plays both.
void install_private_node(const std::filesystem::path& app_dir, const std::filesystem::path& service = {});
// The service as the launcher brings it up when the registry answers: the first start,
// and with the private Node.js the service itself once npm's fetch has ended well.
Result<StartedService> start_whole_service(const std::filesystem::path& app_dir, std::uint16_t port);

// What the private Node.js's npm recorded when the launcher ran it, in the record's form:
// the latest run's, waited for up to `limit`.
std::filesystem::path fetch_record_path(const std::filesystem::path& record);
// The npx stand-in in `folder`, under the name a PATH search finds.
void install_npx_into(const std::filesystem::path& folder);
// A PATH value for the launcher: `folder` and what the stand-in itself needs, nothing more.
std::string path_value_with(const std::filesystem::path& folder);

// What the stand-in recorded: "key=value" lines (a key may repeat) and its environment.
struct Record {
  std::multimap<std::string, std::string> fields;
  os::EnvList<char> env;
  std::string get(const std::string& key) const;
  std::vector<std::string> all(const std::string& key) const;
  std::uint32_t id(const std::string& key) const;
};
// Sets the record's location in the launcher's environment and waits for it.
std::optional<Record> wait_for_record(const std::filesystem::path& file, std::chrono::milliseconds limit);

// The environment the service should get, as UTF-8, computed from the launcher's own.
os::EnvList<char> expected_service_env(const std::filesystem::path& app_dir);

// Sets (or with no value removes) one variable of the launcher's own environment and
// puts the old state back at the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Still running (a zombie counts as ended).
bool process_alive(std::uint32_t pid);
// True once the process has ended, polling up to `limit`.
bool ended_within(std::uint32_t pid, std::chrono::milliseconds limit);
void kill_process(std::uint32_t pid);

// The memory this test program holds right now, in bytes. On Linux the live heap: what
// malloc has handed out and not had back (under ASan its own count, which leaves out the
// quarantine of freed blocks and the shadow memory, neither of which is ours to bound). On
// Windows the working set.
std::size_t memory_in_use();

// The system's code for "a file of that name exists" when a folder is created.
std::uint32_t already_exists_code();
// A folder in which the current user cannot create anything, and the codes that refusal
// may carry; nothing where the system offers no such folder.
std::optional<std::filesystem::path> unwritable_folder();
std::vector<std::uint32_t> denied_codes();

}  // namespace vyn::test

namespace vyn::os {
// GoogleTest prints environments as NAME=value lines, not as bytes.
inline void PrintTo(const EnvVar<char>& var, std::ostream* out) { *out << "\n  " << var.name << "=" << var.value; }
}  // namespace vyn::os
