#include "shell/download_name.h"

namespace vyn::shell {

std::string download_file_name(std::string_view suggested) {
  // The engine already takes the name from the response; what is left to guard against is
  // a name that leaves the folder or is not a file name at all.
  if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::string name;
  for (const char c : suggested) name += static_cast<unsigned char>(c) < 0x20 ? '_' : c;
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // A name with a leading dot is hidden, and in the home folder it may be one the shell or
  // another program reads at start (.bashrc, .profile): a download is never one.
  name.erase(0, name.find_first_not_of(". "));
  if (name.empty()) return "download";
  return name;
}

std::string numbered_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  auto dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" + std::string(name.substr(dot));
}

}  // namespace vyn::shell
