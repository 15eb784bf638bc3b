// Reads the resources of the cross-built vyn-web.exe the way Windows does (PE resource
// directory, icon group, version record, manifest) and checks them field by field.
// Runs natively: usage: pe_resources_test <vyn-web.exe> <icon.png> <manifest>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pe_file.h"

namespace {

using namespace pe;

// Resource id -> language -> bytes, per resource type.
using Resources = std::map<std::uint32_t, std::map<std::uint32_t, std::map<std::uint32_t, Bytes>>>;

std::optional<Resources> read_resources(const Bytes& file) {
  Reader r{file};
  const auto image = read_image(file);
  if (!image) return std::nullopt;
  const auto root = image->offset_of(image->directory_rva(2));
  if (!root) return std::nullopt;

  // A directory: named entries then id entries, 8 bytes each after a 16-byte header. All
  // our resources use numeric ids, so a named entry is recorded under an impossible id.
  auto entries = [&](std::size_t dir) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    const unsigned count = r.u16(dir + 12) + r.u16(dir + 14);
    for (unsigned i = 0; i < count; ++i) {
      const std::uint32_t name = r.u32(dir + 16 + i * 8);
      out.emplace_back(name & 0x80000000 ? 0xFFFFFFFF : name, r.u32(dir + 20 + i * 8));
    }
    return out;
  };
  Resources resources;
  for (auto [type, type_dir] : entries(*root + 0)) {
    for (auto [id, id_dir] : entries(*root + (type_dir & 0x7FFFFFFF))) {
      for (auto [lang, data_entry] : entries(*root + (id_dir & 0x7FFFFFFF))) {
        const std::size_t entry = *root + data_entry;
        const auto at = image->offset_of(r.u32(entry));
        const std::uint32_t size = r.u32(entry + 4);
        if (!at || *at + size > file.size()) return std::nullopt;
        resources[type][id][lang] = Bytes(file.begin() + *at, file.begin() + *at + size);
      }
    }
  }
  if (!r.ok) return std::nullopt;
  return resources;
}

// The one resource of `type` with id `id`, in language 1033 and no other.
const Bytes* only_resource(const Resources& all, std::uint32_t type, std::uint32_t id, const std::string& name) {
  auto t = all.find(type);
  if (t == all.end()) return check(false, name + " exists"), nullptr;
  check(t->second.size() == 1 && t->second.begin()->first == id, name + " is the only one of its type, id " + str(id),
        "ids: " + [&] {
          std::string s;
          for (const auto& [i, _] : t->second) s += str(i) + " ";
          return s;
        }());
  auto i = t->second.find(id);
  if (i == t->second.end()) return nullptr;
  check(i->second.size() == 1 && i->second.begin()->first == 1033, name + " is in language 1033 only");
  auto l = i->second.find(1033);
  return l == i->second.end() ? nullptr : &l->second;
}

void check_icons(const Resources& all, const Bytes& icon_png) {
  const Bytes* group = only_resource(all, 14, 32512, "icon group");
  const Bytes* image = only_resource(all, 3, 1, "icon image");
  if (!group || !image) return;
  Reader g{*group};
  check(group->size() == 6 + 14, "icon group holds one entry", "size " + str(group->size()));
  check(g.u16(0) == 0 && g.u16(2) == 1 && g.u16(4) == 1, "icon group header: reserved 0, type 1, count 1");
  check(g.u8(6) == 0 && g.u8(7) == 0, "entry width and height 0 (meaning 256)");
  check(g.u8(8) == 0 && g.u8(9) == 0, "entry colour count and reserved 0");
  check(g.u16(10) == 1 && g.u16(12) == 32, "entry planes 1, 32 bits per pixel",
        "planes " + str(g.u16(10)) + ", bits " + str(g.u16(12)));
  check(g.u32(14) == image->size(), "entry size is the PNG's size",
        "entry " + str(g.u32(14)) + ", image " + str(image->size()));
  check(g.u16(18) == 1, "entry names icon 1");

  Reader p{*image};
  const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  check(image->size() > 33 && Bytes(image->begin(), image->begin() + 8) == signature, "icon 1 is a PNG");
  auto be32 = [&](std::size_t at) { return std::uint32_t(p.u8(at)) << 24 | p.u8(at + 1) << 16 | p.u8(at + 2) << 8 | p.u8(at + 3); };
  check(be32(16) == 256 && be32(20) == 256, "PNG is 256 x 256", str(be32(16)) + " x " + str(be32(20)));
  check(p.u8(24) == 8 && p.u8(25) == 6, "PNG has 8-bit RGBA pixels",
        "depth " + str(int(p.u8(24))) + ", colour type " + str(int(p.u8(25))));
  check(*image == icon_png, "icon 1 is the picture of the default window icon (host/icons/icon.png)");
  std::printf("# icon 1: %zu bytes\n", image->size());
}

// One node of the version record: key, value and children.
struct VersionNode {
  std::string key;
  std::uint16_t type = 0;
  Bytes value;
  std::string text;
  std::vector<VersionNode> children;
};

std::optional<VersionNode> parse_node(Reader& r, std::size_t at, std::size_t limit, std::size_t* next) {
  const std::uint16_t length = r.u16(at);
  const std::uint16_t value_length = r.u16(at + 2);
  VersionNode node;
  node.type = r.u16(at + 4);
  const std::size_t end = at + length;
  if (length < 6 || end > limit) return std::nullopt;
  std::size_t pos = 0;
  node.key = r.wstr(at + 6, end, &pos);
  pos = (pos + 3) & ~std::size_t{3};
  const std::size_t value_bytes = node.type == 1 ? value_length * 2u : value_length;
  if (pos + value_bytes > end) return std::nullopt;
  node.value.assign(r.data.begin() + pos, r.data.begin() + pos + value_bytes);
  if (node.type == 1) node.text = r.wstr(pos, pos + value_bytes);
  pos = (pos + value_bytes + 3) & ~std::size_t{3};
  while (pos + 6 <= end) {
    std::size_t after = 0;
    auto child = parse_node(r, pos, end, &after);
    if (!child) return std::nullopt;
    node.children.push_back(std::move(*child));
    pos = (after + 3) & ~std::size_t{3};
  }
  *next = end;
  return node;
}

void check_version(const Resources& all) {
  const Bytes* data = only_resource(all, 16, 1, "version record");
  if (!data) return;
  Reader r{*data};
  std::size_t end = 0;
  auto root = parse_node(r, 0, data->size(), &end);
  check(root.has_value() && root->key == "VS_VERSION_INFO", "version record is readable");
  if (!root) return;
  Reader f{root->value};
  check(root->value.size() == 52 && f.u32(0) == 0xFEEF04BD, "fixed file information present");
  const std::pair<const char*, std::pair<std::size_t, std::uint32_t>> fixed[] = {
      {"file version high (1.0)", {8, 0x00010000}},   {"file version low (.0.0)", {12, 0}},
      {"product version high (1.0)", {16, 0x00010000}}, {"product version low (.0.0)", {20, 0}},
      {"flags mask 0x3F", {24, 0x3F}},                 {"flags 0", {28, 0}},
      {"file OS 0x40004", {32, 0x40004}},             {"file type 1 (application)", {36, 1}},
      {"file subtype 0", {40, 0}},                     {"file date high 0", {44, 0}},
      {"file date low 0", {48, 0}},
  };
  for (const auto& [name, field] : fixed)
    check(f.u32(field.first) == field.second, name, "is " + str(f.u32(field.first)));

  check(root->children.size() == 2 && root->children[0].key == "StringFileInfo" &&
            root->children[1].key == "VarFileInfo",
        "version record holds StringFileInfo then VarFileInfo");
  if (root->children.size() != 2) return;
  const auto& tables = root->children[0].children;
  check(tables.size() == 1 && tables[0].key == "000004b0", "one string table, 000004b0");
  if (tables.size() == 1) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"CompanyName", "vynweb"},  {"FileDescription", "VYN Web"}, {"FileVersion", "1.0.0"},
        {"ProductName", "VYN Web"}, {"ProductVersion", "1.0.0"},
    };
    std::vector<std::pair<std::string, std::string>> actual;
    std::string listing;
    for (const auto& s : tables[0].children) {
      actual.emplace_back(s.key, s.text);
      listing += s.key + "=" + s.text + "; ";
    }
    check(actual == expected, "exactly the five strings, in order", listing);
  }
  const auto& vars = root->children[1].children;
  check(vars.size() == 1 && vars[0].key == "Translation" && vars[0].value == Bytes{0x00, 0x00, 0xB0, 0x04},
        "one translation: language 0x0000, code page 0x04B0");
}

void check_manifest(const Resources& all, const Bytes& expected) {
  const Bytes* data = only_resource(all, 24, 1, "application manifest");
  if (!data) return;
  const std::string text(data->begin(), data->end());
  check(*data == expected, "manifest is host/windows/vyn-web.exe.manifest byte for byte");
  check(text.find("<?xml") == std::string::npos, "manifest has no XML declaration");
  check(text.find("xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"") != std::string::npos,
        "manifest namespace and version");
  check(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" processorArchitecture=\"*\" "
                  "publicKeyToken=\"6595b64144ccf1df\" language=\"*\"") != std::string::npos,
        "manifest depends on common controls 6");
  for (const char* absent : {"requestedExecutionLevel", "dpiAware", "dpiAwareness", "supportedOS", "trustInfo"})
    check(text.find(absent) == std::string::npos, std::string("manifest declares no ") + absent);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <vyn-web.exe> <icon.png> <manifest>\n", argv[0]);
    return 2;
  }
  const auto exe = read_file(argv[1]);
  const auto icon = read_file(argv[2]);
  const auto manifest = read_file(argv[3]);
  check(exe && icon && manifest, "inputs readable");
  const auto resources = exe ? read_resources(*exe) : std::nullopt;
  check(resources.has_value(), "resource directory readable");
  if (resources && icon && manifest) {
    std::string types;
    for (const auto& [type, _] : *resources) types += str(type) + " ";
    check(types == "3 14 16 24 ", "resource types: icon, icon group, version, manifest and nothing else", types);
    check_icons(*resources, *icon);
    check_version(*resources);
    check_manifest(*resources, *manifest);
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
