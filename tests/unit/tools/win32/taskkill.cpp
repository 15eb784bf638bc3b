// Recording stand-in for taskkill, put where the launcher looks for it (the system folder of
// the tests' prefix), so that a test sees how the shutdown called it and that it waited.
// Understands /PID <id>, /T and /F; ends the
// process, with /T also every process below it, and waits until they are gone. Each call
// appends "args=<arguments separated by |>" to %VYN_TEST_TASKKILL_RECORD% before it
// starts and "done" when it has finished, so a test sees whether the caller waited.
// %VYN_TEST_TASKKILL_DELAY_MS% makes it slow, as taskkill is on a busy machine: it waits
// that long before it ends anything.
#include <windows.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <cwchar>
#include <string>
#include <vector>

namespace {

void note(const std::string& line) {
  wchar_t path[32768];
  if (!GetEnvironmentVariableW(L"VYN_TEST_TASKKILL_RECORD", path, 32768)) return;
  std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::app) << line << "\n";
}

ULONGLONG created(DWORD pid) {
  FILETIME c{}, e{}, k{}, u{};
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) return 0;
  GetProcessTimes(h, &c, &e, &k, &u);
  CloseHandle(h);
  return (ULONGLONG(c.dwHighDateTime) << 32) | c.dwLowDateTime;
}

// The root and everything below it. A child must have been created after its parent:
// an older process with that parent id had a different parent whose id was reused.
std::vector<DWORD> tree_of(DWORD root) {
  std::multimap<DWORD, DWORD> children;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
    if (e.th32ProcessID != e.th32ParentProcessID) children.emplace(e.th32ParentProcessID, e.th32ProcessID);
  CloseHandle(snap);
  std::vector<DWORD> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto [first, last] = children.equal_range(tree[i]);
    for (auto it = first; it != last; ++it)
      if (created(it->second) >= created(tree[i])) tree.push_back(it->second);
  }
  return tree;
}

}  // namespace

int main(int argc, char** argv) {
  std::string joined;
  DWORD pid = 0;
  bool tree = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    joined += (i > 1 ? "|" : "") + a;
    if (a == "/PID" && i + 1 < argc) pid = std::stoul(argv[i + 1]);
    if (a == "/T") tree = true;
  }
  note("args=" + joined);
  wchar_t delay[32];
  if (GetEnvironmentVariableW(L"VYN_TEST_TASKKILL_DELAY_MS", delay, 32) && delay[0]) Sleep(std::wcstoul(delay, nullptr, 10));
  int code = 128;  // what taskkill reports for a process it cannot find
  for (DWORD p : tree ? tree_of(pid) : std::vector<DWORD>{pid}) {
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p);
    if (!h) continue;
    if (TerminateProcess(h, 1) && p == pid) code = 0;
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
  }
  // Long enough that a caller which did not wait would see no "done" yet.
  Sleep(300);
  note("done");
  return code;
}
