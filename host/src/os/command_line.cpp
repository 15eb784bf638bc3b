#include "os/command_line.h"

namespace vyn::os {

namespace {

template <class Char>
void append_ascii(std::basic_string<Char>& out, std::string_view ascii) {
  out.append(ascii.begin(), ascii.end());
}

// Each argument after one space, as it is: none of ours needs quoting.
template <class Char>
void append_arguments(std::basic_string<Char>& out, const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    out += Char(' ');
    append_ascii(out, arg);
  }
}

}  // namespace

std::vector<std::string> tree_kill_arguments(std::uint32_t pid) { return {"/PID", std::to_string(pid), "/T", "/F"}; }

template <class Char>
std::basic_string<Char> cmd_script_command_line(std::basic_string_view<Char> script,
                                                const std::vector<std::string>& args) {
  std::basic_string<Char> line;
  // /c strips the outermost pair of quotes, leaving the quoted script and its arguments.
  append_ascii(line, "cmd.exe /e:ON /v:OFF /d /c \"\"");
  line += script;
  line += Char('"');
  append_arguments(line, args);
  line += Char('"');
  return line;
}

template <class Char>
std::basic_string<Char> bare_name_command_line(std::string_view name, const std::vector<std::string>& args) {
  std::basic_string<Char> line;
  line += Char('"');
  append_ascii(line, name);
  line += Char('"');
  append_arguments(line, args);
  return line;
}

template <class Char>
std::basic_string<Char> quoted_command_line(const std::vector<std::basic_string<Char>>& argv) {
  std::basic_string<Char> line;
  for (const auto& arg : argv) {
    if (!line.empty()) line += Char(' ');
    if (!arg.empty() && arg.find_first_of(std::basic_string<Char>{Char(' '), Char('\t'), Char('\n'), Char('\v'), Char('"')}) ==
                            std::basic_string<Char>::npos) {
      line += arg;
      continue;
    }
    // Inside quotes, backslashes are literal unless a quote follows them: those before a
    // quote (and before the closing one) are doubled, and the quote itself is escaped.
    line += Char('"');
    std::size_t backslashes = 0;
    for (const Char c : arg) {
      if (c == Char('\\')) {
        ++backslashes;
        continue;
      }
      if (c == Char('"')) backslashes = backslashes * 2 + 1;
      line.append(backslashes, Char('\\'));
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, Char('\\'));
    line += Char('"');
  }
  return line;
}

template <class Char>
std::vector<std::basic_string<Char>> split_search_path(std::basic_string_view<Char> value, PathListStyle style) {
  const Char sep = style == PathListStyle::windows ? Char(';') : Char(':');
  std::vector<std::basic_string<Char>> folders;
  for (std::size_t start = 0; start <= value.size();) {
    auto end = value.find(sep, start);
    if (end == value.npos) end = value.size();
    auto entry = value.substr(start, end - start);
    if (style == PathListStyle::windows && entry.size() >= 2 && entry.front() == Char('"') && entry.back() == Char('"'))
      entry = entry.substr(1, entry.size() - 2);
    if (!entry.empty()) folders.emplace_back(entry);
    start = end + 1;
  }
  return folders;
}

template std::string cmd_script_command_line(std::string_view, const std::vector<std::string>&);
template std::wstring cmd_script_command_line(std::wstring_view, const std::vector<std::string>&);
template std::string bare_name_command_line(std::string_view, const std::vector<std::string>&);
template std::wstring bare_name_command_line(std::string_view, const std::vector<std::string>&);
template std::string quoted_command_line(const std::vector<std::string>&);
template std::wstring quoted_command_line(const std::vector<std::wstring>&);
template std::vector<std::string> split_search_path(std::string_view, PathListStyle);
template std::vector<std::wstring> split_search_path(std::wstring_view, PathListStyle);

}  // namespace vyn::os
