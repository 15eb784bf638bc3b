#pragma once
// Reading a PE32+ file the way the Windows loader does: bounds-checked little-endian fields,
// the section table, and addresses (RVAs) turned into file offsets. Shared by the checks of
// tests/pe, which run natively on the cross-built vyn-web.exe.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace pe {

using Bytes = std::vector<unsigned char>;

inline int passed = 0, failed = 0;

inline void check(bool ok, const std::string& what, const std::string& detail = {}) {
  if (ok) {
    ++passed;
    std::printf("ok - %s\n", what.c_str());
  } else {
    ++failed;
    std::printf("not ok - %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  }
}

template <class T>
std::string str(T value) {
  return std::to_string(value);
}

inline std::optional<Bytes> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Reader {
  const Bytes& data;
  bool ok = true;
  std::uint32_t u32(std::size_t at) {
    if (at + 4 > data.size()) return ok = false, 0;
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::uint32_t(data[at + 3]) << 24;
  }
  std::uint16_t u16(std::size_t at) {
    if (at + 2 > data.size()) return ok = false, 0;
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
  }
  std::uint8_t u8(std::size_t at) {
    if (at >= data.size()) return ok = false, 0;
    return data[at];
  }
  // UTF-16 text up to a NUL; ASCII is all these resources hold.
  std::string wstr(std::size_t at, std::size_t end, std::size_t* after = nullptr) {
    std::string out;
    while (at + 2 <= end) {
      const auto c = u16(at);
      at += 2;
      if (c == 0) break;
      out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    if (after) *after = at;
    return out;
  }
  // Bytes up to a NUL (names in the import table).
  std::string cstr(std::size_t at) {
    std::string out;
    for (; at < data.size() && data[at] != 0; ++at) out += static_cast<char>(data[at]);
    if (at >= data.size()) ok = false;
    return out;
  }
};

struct Section {
  std::uint32_t rva, size, file_offset;
  std::string name;  // up to 8 bytes; longer names are "/<offset>" into a string table
};

// The headers of a PE32+ image: where each data directory points, and the sections.
struct Image {
  const Bytes& file;
  std::vector<Section> sections;
  std::size_t optional_header = 0;

  // Data directory `index` (1 = imports, 2 = resources): its RVA, 0 when absent.
  std::uint32_t directory_rva(unsigned index) const {
    Reader r{file};
    return r.u32(optional_header + 112 + index * 8);
  }
  std::optional<std::size_t> offset_of(std::uint32_t rva) const {
    for (const auto& s : sections)
      if (rva >= s.rva && rva < s.rva + s.size) return s.file_offset + (rva - s.rva);
    return std::nullopt;
  }
};

inline std::optional<Image> read_image(const Bytes& file) {
  Reader r{file};
  if (r.u16(0) != 0x5A4D) return std::nullopt;  // "MZ"
  const std::uint32_t header = r.u32(0x3C);
  if (r.u32(header) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const std::uint16_t sections = r.u16(header + 6);
  const std::uint16_t optional_size = r.u16(header + 20);
  Image image{file, {}, header + 24};
  if (r.u16(image.optional_header) != 0x20B) return std::nullopt;  // PE32+
  for (std::size_t i = 0, at = image.optional_header + optional_size; i < sections; ++i, at += 40)
    image.sections.push_back({r.u32(at + 12), r.u32(at + 16), r.u32(at + 20),
                              std::string(reinterpret_cast<const char*>(file.data()) + std::min(at, file.size()),
                                          at + 8 <= file.size() ? 8 : 0)
                                  .c_str()});
  if (!r.ok) return std::nullopt;
  return image;
}

}  // namespace pe
