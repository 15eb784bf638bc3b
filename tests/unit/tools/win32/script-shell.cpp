// What npm runs a package's bin through in the Windows tests under Wine, named by
// npm_config_script_shell. Wine 8's cmd.exe does not run the last line of npm's .cmd bin
// shims (nothing after their "goto #_undefined_# 2>NUL ||" runs), so the shell npm uses
// on Windows cannot start a package's bin there. npm calls a script shell that is not
// cmd.exe the POSIX way:
//   script-shell.exe -c "<bin> <arg> <arg> ..."
// This finds <bin>.cmd on PATH (npm puts the package's .bin folder first), reads from the
// shim which script it would hand to node, and runs node (%NODE%, set by npm) on it with
// the arguments; it waits and returns node's exit status, as the shell would.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

std::wstring env(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), n));
  return value;
}

// The words of a POSIX command as npm writes it: separated by spaces, each either plain or
// in single quotes (with '\'' for a quote inside).
std::vector<std::wstring> sh_words(const std::wstring& text) {
  std::vector<std::wstring> words;
  std::wstring word;
  bool in_word = false, quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (quoted) {
      if (c == L'\'') quoted = false;
      else word += c;
    } else if (c == L'\'') {
      quoted = in_word = true;
    } else if (c == L'\\' && i + 1 < text.size()) {
      word += text[++i];
      in_word = true;
    } else if (c == L' ' || c == L'\t') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::optional<std::wstring> find_shim(const std::wstring& bin) {
  const std::wstring path = env(L"PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    if (folder.back() != L'\\') folder += L'\\';
    const std::wstring shim = folder + bin + L".cmd";
    const DWORD attributes = GetFileAttributesW(shim.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return shim;
  }
  return std::nullopt;
}

std::wstring widen(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// The script in a shim's line  "%_prog%"  "%dp0%\..\pkg\bin\x.js" %*  as a full path.
std::optional<std::wstring> shim_target(const std::wstring& shim) {
  std::ifstream in(std::filesystem::path(shim), std::ios::binary);
  const std::wstring text = widen(std::string(std::istreambuf_iterator<char>(in), {}));
  const std::wstring marker = L"\"%dp0%\\";
  const std::size_t at = text.rfind(marker);
  if (at == std::wstring::npos) return std::nullopt;
  const std::size_t from = at + marker.size();
  const std::size_t to = text.find(L'"', from);
  if (to == std::wstring::npos) return std::nullopt;
  return shim.substr(0, shim.rfind(L'\\') + 1) + text.substr(from, to - from);
}

// One argument for the command line that CommandLineToArgvW and the C runtime split.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

int fail(const wchar_t* what, const std::wstring& detail) {
  std::fwprintf(stderr, L"script-shell: %ls: %ls\n", what, detail.c_str());
  return 127;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return fail(L"cannot read the command line", L"");
  if (argc != 3 || std::wstring(argv[1]) != L"-c") return fail(L"expected -c <command>", argc > 1 ? argv[1] : L"");
  const auto words = sh_words(argv[2]);
  if (words.empty()) return fail(L"empty command", argv[2]);
  const auto shim = find_shim(words[0]);
  if (!shim) return fail(L"not found on PATH", words[0] + L".cmd");
  const auto script = shim_target(*shim);
  if (!script) return fail(L"no script named in", *shim);
  const std::wstring node = env(L"NODE");
  if (node.empty()) return fail(L"NODE is not set", L"");

  std::wstring command_line = quoted(node) + L" " + quoted(*script);
  for (std::size_t i = 1; i < words.size(); ++i) command_line += L" " + quoted(words[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(node.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    return fail(L"cannot start", command_line);
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
