#pragma once
// Command lines and search paths as texts. Windows hands a program one command line that
// it parses itself, and the texts here are what the launcher gives cmd.exe and taskkill.
// They are built the same on every platform so that every platform's tests check them
// byte for byte; which form is used where is the caller's choice.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::os {

// A command script run by the Windows command interpreter:
//   cmd.exe /e:ON /v:OFF /d /c ""<script>" <arg> <arg> ..."
// Extensions on, delayed expansion off, no AutoRun. The script path gets its own quotes
// so that spaces in it are safe; the arguments need none (letters, digits, - @ / only).
template <class Char>
std::basic_string<Char> cmd_script_command_line(std::basic_string_view<Char> script,
                                                const std::vector<std::string>& args);

// A program named without folder or extension, in quotes, then each argument after one
// space as it is: "cmd" /C npx ...  or  "taskkill" /PID 812 /T /F.
template <class Char>
std::basic_string<Char> bare_name_command_line(std::string_view name, const std::vector<std::string>& args);

// A program started by itself (no interpreter between): each argument quoted where it must
// be, so that the C runtime's parsing of the line (CommandLineToArgvW's rules) gives the
// program exactly these arguments back, whatever they hold (spaces, quotes, backslashes).
// argv[0] is the program's own path.
template <class Char>
std::basic_string<Char> quoted_command_line(const std::vector<std::basic_string<Char>>& argv);

// The tree kill's arguments: /PID <id> /T /F.
std::vector<std::string> tree_kill_arguments(std::uint32_t pid);

enum class PathListStyle { windows, posix };

// The folders of a PATH value in order. Empty entries are dropped: on POSIX they would
// mean the current folder, which is never searched. Windows entries may be quoted.
template <class Char>
std::vector<std::basic_string<Char>> split_search_path(std::basic_string_view<Char> value, PathListStyle style);

}  // namespace vyn::os
