// A program planted where the launcher must never take one from (the launcher folder, the
// workspace): copied there under the name of a system program. Run, it leaves
// "<its own path>.ran" beside itself with its command line, so a test sees that it ran.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int main() {
  wchar_t self[32768];
  const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  if (n == 0 || n >= 32768) return 1;
  std::ofstream(std::filesystem::path(std::wstring(self) + L".ran"), std::ios::binary | std::ios::app) << "ran\n";
  return 0;
}
