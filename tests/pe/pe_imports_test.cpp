// Reads the import table of the cross-built vyn-web.exe the way the Windows loader does and
// checks that it names no function newer than the oldest 64-bit Windows 10 (1507): the
// loader refuses to start an exe with an import it cannot resolve, before any of our code
// runs. Such functions are looked up at run time instead, so their names must still be in
// the file, as the text GetProcAddress is given.
// Runs natively: usage: pe_imports_test <vyn-web.exe>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "pe_file.h"

namespace {

using namespace pe;

struct Imports {
  // DLL name (lower case) -> the functions imported from it by name.
  std::map<std::string, std::set<std::string>> by_dll;
  // Where in the file the import table spells out a function's name.
  std::set<std::size_t> name_offsets;
};

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<Imports> read_imports(const Bytes& file) {
  const auto image = read_image(file);
  if (!image) return std::nullopt;
  const auto table = image->offset_of(image->directory_rva(1));
  if (!table) return std::nullopt;
  Reader r{file};
  Imports imports;
  // One 20-byte descriptor per DLL, ended by an all-zero one.
  for (std::size_t at = *table;; at += 20) {
    const std::uint32_t lookup_rva = r.u32(at);
    const std::uint32_t name_rva = r.u32(at + 12);
    const std::uint32_t address_rva = r.u32(at + 16);
    if (!r.ok) return std::nullopt;
    if (name_rva == 0 && address_rva == 0) break;
    const auto name = image->offset_of(name_rva);
    const auto thunks = image->offset_of(lookup_rva ? lookup_rva : address_rva);
    if (!name || !thunks) return std::nullopt;
    auto& functions = imports.by_dll[lower(r.cstr(*name))];
    // 64-bit thunks: the top bit marks an import by ordinal, else the RVA of a hint and a name.
    for (std::size_t thunk = *thunks;; thunk += 8) {
      const std::uint64_t entry = r.u32(thunk) | std::uint64_t(r.u32(thunk + 4)) << 32;
      if (!r.ok) return std::nullopt;
      if (entry == 0) break;
      if (entry >> 63) {
        functions.insert("#" + str(entry & 0xFFFF));
        continue;
      }
      const auto hint = image->offset_of(static_cast<std::uint32_t>(entry));
      if (!hint) return std::nullopt;
      functions.insert(r.cstr(*hint + 2));
      imports.name_offsets.insert(*hint + 2);
    }
  }
  if (!r.ok) return std::nullopt;
  return imports;
}

// The name as GetProcAddress is handed it: a whole NUL-ended string among the program's
// constant data (.rdata), not in the import table and not in debug information.
bool named_in_constant_data(const Bytes& file, const Imports& imports, const std::string& name) {
  const auto image = read_image(file);
  if (!image) return false;
  const std::string needle = name + '\0';
  for (const auto& section : image->sections) {
    if (section.name != ".rdata") continue;
    const auto begin = file.begin() + std::min<std::size_t>(section.file_offset, file.size());
    const auto end = file.begin() + std::min<std::size_t>(section.file_offset + section.size, file.size());
    for (auto at = begin; (at = std::search(at, end, needle.begin(), needle.end())) != end; ++at) {
      const auto offset = static_cast<std::size_t>(at - file.begin());
      if (file[offset - 1] == 0 && !imports.name_offsets.contains(offset)) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <vyn-web.exe>\n", argv[0]);
    return 2;
  }
  const auto exe = read_file(argv[1]);
  check(exe.has_value(), "input readable");
  const auto imports = exe ? read_imports(*exe) : std::nullopt;
  check(imports.has_value(), "import table readable");
  if (imports) {
    // The reader works: the window functions every Windows has are found where they are.
    const auto user32 = imports->by_dll.find("user32.dll");
    check(user32 != imports->by_dll.end() && user32->second.contains("CreateWindowExW") &&
              user32->second.contains("DispatchMessageW"),
          "user32.dll is imported with CreateWindowExW and DispatchMessageW");

    // The search for looked-up names finds the one the shell has always looked up.
    check(named_in_constant_data(*exe, *imports, "SetProcessDpiAwarenessContext"),
          "SetProcessDpiAwarenessContext (1703) is found as a looked-up name");

    // Windows 10 1607 brought these; on 1507 and 1511 the exe would not load at all.
    for (const char* newer : {"GetDpiForWindow", "AdjustWindowRectExForDpi", "EnableNonClientDpiScaling"}) {
      std::string where;
      for (const auto& [dll, functions] : imports->by_dll)
        if (functions.contains(newer)) where += dll + " ";
      check(where.empty(), std::string("no static import of ") + newer, "imported from " + where);
      check(named_in_constant_data(*exe, *imports, newer), std::string(newer) + " is looked up by name at run time");
    }
    std::string listing;
    for (const auto& [dll, functions] : imports->by_dll) listing += dll + " (" + str(functions.size()) + ") ";
    std::printf("# imports: %s\n", listing.c_str());
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
