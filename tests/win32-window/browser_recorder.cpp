// Registered under Wine as the open command of web, mail and ftp addresses, so that it is
// what ShellExecute starts as "the default browser": appends the address it was given to
// the file named by %VYN_BROWSER_RECORD%, one UTF-8 line per start.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "os/win32/wide.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const wchar_t* record = _wgetenv(L"VYN_BROWSER_RECORD");
  if (!argv || !record) return 2;
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + vyn::os::to_utf8(argv[i]);
  FILE* f = _wfopen(record, L"ab");
  if (!f) return 3;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
  LocalFree(argv);
  return 0;
}
