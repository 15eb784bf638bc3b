/*
 * Checks the commands that fetch and start the local web service by comparing argument lists,
 * command lines and environments instead of running anything. On the private Node.js route, a
 * small npm project is written, npm updates it, the installed package's manifest names the
 * program, and node starts that program. Without a private Node.js, npx is looked up on PATH and
 * handed to the system's cmd.exe. The Windows tests change the current folder, which the whole
 * process shares, so a guard object puts it back. Files they create hold placeholder text, because
 * only their names and places count.
 */
#include "launcher/service_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "launcher/service_package.h"
#include "os/command_line.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include "os/command_line.h"
#include "os/win32/system_folder.h"
#include "support/service_fixture.h"
#endif

namespace vyn {
namespace {

using Strings = std::vector<std::string>;

// Whole lists are compared, so an added, missing or reordered argument fails. The two network
// modes differ in one argument: --prefer-online is left out when offline.
TEST(ServicePackage, NpmIsToldToUpdateTheLaunchersProjectAndNothingMore) {
  EXPECT_EQ(fetch_arguments<char>("/c/_service", NpmNetwork::online),
            (Strings{"update", "--ignore-scripts", "--no-audit", "--no-fund", "--no-update-notifier",
                     "--prefer-online", "--prefix=/c/_service"}));
  EXPECT_EQ(fetch_arguments<char>("/c/_service", NpmNetwork::offline),
            (Strings{"update", "--ignore-scripts", "--no-audit", "--no-fund", "--no-update-notifier",
                     "--prefix=/c/_service"}));
}

// The project depends on the registry's latest: written when missing or changed (npm, or a
// hand, may have rewritten it), left alone when it already says so.
TEST(ServicePackage, TheProjectDependsOnTheLatestTag) {
  test::TempDir project("vyn project");
  const auto file = project.path() / "package.json";
  // The passes share one folder and their order matters: nullptr writes nothing, so only the first
  // pass can see a missing file. The second starts from a version range in place of the tag, the
  // third from an empty file.
  for (const char* before : std::initializer_list<const char*>{nullptr, R"({"dependencies": {"@talvane-ai/vyn": "^0.1.0"}})", ""}) {
    if (before) project.write("package.json", before);
    ASSERT_TRUE(write_service_project(project.path()).has_value());
    // Binary mode keeps Windows from translating line ends, so the comparison is byte for byte.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kServiceProjectManifest);
  }
  // The last pass left the wanted text in the file, so an unchanged write time shows that the next
  // call did not write it again.
  const auto written = std::filesystem::last_write_time(file);
  ASSERT_TRUE(write_service_project(project.path()).has_value());
  EXPECT_EQ(std::filesystem::last_write_time(file), written);
  // A missing project folder is reported as an error.
  EXPECT_FALSE(write_service_project(project.path() / "missing").has_value());
}

TEST(ServiceCommand, ServiceArgumentsEndInThePortAsPlainDigits) {
  EXPECT_EQ(service_arguments(18966, "/home/u/.cache/vyn-web/npm-cache"),
            (Strings{"--yes", "--prefix=/home/u/.cache/vyn-web/npm-cache", "@talvane-ai/vyn", "web", "--port", "18966"}));
  // The port must come out without grouping or padding: 8080 is not "8,080", and 1 stays one
  // digit. 65535 is the highest TCP port.
  EXPECT_EQ(service_arguments(8080, "p").back(), "8080");
  EXPECT_EQ(service_arguments(1, "p").back(), "1");
  EXPECT_EQ(service_arguments(65535, "p").back(), "65535");
}

// Which program of the installed package runs, as npm would choose it, and never one
// outside the package.
TEST(ServicePackage, TheProgramIsTheOneBinInsideThePackage) {
  // The test creates nothing under this relative path, so the expected programs follow from the
  // manifest text and the path alone.
  const std::filesystem::path pkg = std::filesystem::path("p") / "node_modules" / "@talvane-ai" / "vyn";
  struct Case {
    const char* what;
    const char* manifest;
    // Empty when service_program must return an error.
    std::optional<std::filesystem::path> program;
  };
  // Paths are judged after their dots are resolved. From p/node_modules/@talvane-ai/vyn,
  // "bin/../../../evil.js" ends at p/node_modules/evil.js, outside the package, while
  // "./bin/../lib/v.js" ends at lib/v.js inside it. In the same way "x.js" and "./x.js" count as
  // one file, so two names for it leave no doubt about which to run.
  const Case cases[] = {
      {"bin as one path", R"({"bin": "cli.js"})", pkg / "cli.js"},
      {"one named bin", R"({"bin": {"vyn": "bin/vyn.js"}})", pkg / "bin" / "vyn.js"},
      {"several: the one named as the package", R"({"bin": {"other": "a.js", "vyn": "b.js"}})", pkg / "b.js"},
      {"several names for one file, in two spellings", R"({"bin": {"a": "x.js", "b": "./x.js"}})", pkg / "x.js"},
      {"several, none named as the package", R"({"bin": {"a": "x.js", "b": "y.js"}})", std::nullopt},
      {"a path that leaves the package", R"({"bin": "bin/../../../evil.js"})", std::nullopt},
      {"an absolute path", R"({"bin": "/etc/passwd"})", std::nullopt},
      {"a path that stays inside after ..", R"({"bin": "./bin/../lib/v.js"})", pkg / "lib" / "v.js"},
      {"no bin", R"({"name": "@talvane-ai/vyn"})", std::nullopt},
      {"bin of another type", R"({"bin": 7})", std::nullopt},
      {"not an object", "[]", std::nullopt},
      {"not JSON", "{bin", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto program = service_program(c.manifest, pkg);
    if (!c.program) {
      ASSERT_FALSE(program.has_value()) << program->string();
      // Only the start of the message is fixed; the reason after the colon is left open.
      EXPECT_TRUE(program.error().message.starts_with("@talvane-ai/vyn has no program to run: ")) << program.error().message;
      continue;
    }
    ASSERT_TRUE(program.has_value()) << program.error().message;
    // Paths compare element by element, so the expected one is normalized too: a leftover "." or
    // ".." in the result would make it unequal.
    EXPECT_EQ(*program, c.program->lexically_normal());
  }
}

// What node.exe's C runtime parses back into exactly these arguments.
TEST(ServiceCommand, ACommandLineQuotesOnlyWhereItMust) {
  using Argv = std::vector<std::string>;
  struct Case {
    Argv argv;
    std::string line;
  };
  // Backslashes are ordinary characters unless a quote follows them. The argument a\\"b c has two
  // before its quote, so they double to four and a fifth escapes the quote. A trailing backslash
  // inside quotes doubles as well, or it would escape the closing quote. An empty argument needs
  // "" or it would vanish. The % and ^ stay as they are, since these rules are for the program's
  // own parser and not for cmd.exe.
  const Case cases[] = {
      {{"C:\\a\\node.exe", "web", "--port", "18966"}, "C:\\a\\node.exe web --port 18966"},
      {{"C:\\Program Files\\node.exe", "x y"}, "\"C:\\Program Files\\node.exe\" \"x y\""},
      {{"n", ""}, "n \"\""},
      {{"n", "a\"b"}, "n \"a\\\"b\""},
      {{"n", "C:\\dir with space\\"}, "n \"C:\\dir with space\\\\\""},
      {{"n", "a\\\\\"b c"}, "n \"a\\\\\\\\\\\"b c\""},
      {{"n", "back\\slash"}, "n back\\slash"},
      {{"n", "--prefix=C:\\测试 %PATH% ^&"}, "n \"--prefix=C:\\测试 %PATH% ^&\""},
  };
  for (const auto& c : cases) EXPECT_EQ(os::quoted_command_line<char>(c.argv), c.line) << c.line;
}

#ifdef _WIN32
// Restores the current folder at the end of its scope.
class InFolder {
 public:
  // The old folder is stored before the body changes it; if the change throws, the current folder
  // is still the old one.
  explicit InFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }
  // A copy would set the folder back a second time, at the end of its own scope.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path before_;
};

// The private Node.js's node is started by itself, by its full path: no interpreter runs,
// so a cmd.exe planted in the launcher folder or in the folder it was started from never
// matters. Without it, the interpreter is the system's own and npx goes by its full path,
// so an npx in the current folder (the workspace) is never taken, whatever the interpreter
// does with NoDefaultCurrentDirectoryInExePath.
TEST(ServiceCommand, NodeGoesByItsFullPathAndCmdComesFromTheSystemFolderOnly) {
  test::TempDir app("vyn planted cmd");
  test::TempDir started_from("vyn planted cwd");
  test::TempDir bin("vyn bin");
  // The one npx that may be chosen below, reachable only through the absolute entry of Path.
  bin.write("npx.cmd", "@echo off\r\n");
  app.write("node/node.exe", "the private node");
  app.write("node/node_modules/npm/bin/npm-cli.js", "// npm");
  app.write("cmd.exe", "planted in the launcher folder");
  started_from.write("cmd.exe", "planted in the current folder");
  started_from.write("npx.cmd", "planted in the current folder");
  // Declared after the temporary folders so that it is destroyed before them: Windows does not
  // delete a folder that is some process's current one.
  InFolder cwd(started_from.path());
  const auto system = os::system_folder();
  ASSERT_TRUE(system.has_value());
  // Both entries work against the launcher: "." puts the current folder first on the search path,
  // and the second variable is already there in another letter case with another value.
  const os::EnvList<wchar_t> inherited = {{L"Path", L".;" + bin.path().native()},
                                          {L"nodefaultcurrentdirectoryinexepath", L"0"}};

  const auto node = find_private_node(app.path());
  ASSERT_TRUE(node.has_value());
  const auto project = app.path() / ".npm-cache" / "_service";
  const auto fetch = fetch_command(*node, project, NpmNetwork::online, inherited);
  EXPECT_EQ(fetch.program, app.path() / "node" / "node.exe");
  // fetch_arguments gives only what npm itself reads. Node takes the script to run as its first
  // argument, so node.exe and then npm's script go in front.
  auto argv = fetch_arguments<wchar_t>(project.native(), NpmNetwork::online);
  argv.insert(argv.begin(), {(app.path() / "node" / "node.exe").native(), node->npm_cli.native()});
  EXPECT_EQ(fetch.command_line, os::quoted_command_line<wchar_t>(argv));
  EXPECT_EQ(fetch.cwd, project);
  // The node folder goes before the inherited entries, which stay, and the variable keeps its
  // spelling "Path". The lower-case "0" entry is gone and a single "1" stands at the end.
  EXPECT_EQ(fetch.env, (os::EnvList<wchar_t>{{L"Path", (app.path() / "node").native() + L";.;" + bin.path().native()},
                                             {L"NoDefaultCurrentDirectoryInExePath", L"1"}}));

  const auto program = service_package_dir(project) / "bin" / "vyn.js";
  const auto run = run_command(*node, program, project, 18966, inherited);
  EXPECT_EQ(run.program, app.path() / "node" / "node.exe");
  EXPECT_EQ(run.command_line, os::quoted_command_line<wchar_t>({(app.path() / "node" / "node.exe").native(),
                                                                program.native(), L"web", L"--port", L"18966"}));
  // Unlike the fetch, the run also gets the project's node_modules/.bin, after the node folder and
  // before the inherited entries.
  EXPECT_EQ(run.env, (os::EnvList<wchar_t>{{L"Path", (app.path() / "node").native() + L";" +
                                                         (project / "node_modules" / ".bin").native() + L";.;" +
                                                         bin.path().native()},
                                           {L"NoDefaultCurrentDirectoryInExePath", L"1"}}));

  // npm's script is still there, so this shows that node.exe itself is required. The rest of the
  // test takes the npx route.
  std::filesystem::remove(app.path() / "node" / "node.exe");
  EXPECT_FALSE(find_private_node(app.path()).has_value()) << "npm alone is no Node.js";
  const auto command = npx_command(18966, inherited, app.path() / ".npm-cache");
  ASSERT_TRUE(command.has_value()) << command.error().message;
  EXPECT_EQ(command->program, *system / L"cmd.exe");
  // The cache goes in as a full path but appears in the arguments as the relative ..\.npm-cache,
  // so the launcher folder's own path is not part of what cmd.exe parses.
  EXPECT_EQ(command->command_line, os::cmd_script_command_line<wchar_t>((bin.path() / "npx.cmd").native(),
                                                                        service_arguments(18966, "..\\.npm-cache")));
  // With no private node folder to add, Path stays exactly as inherited.
  EXPECT_EQ(command->env, (os::EnvList<wchar_t>{{L"Path", L".;" + bin.path().native()},
                                                {L"NoDefaultCurrentDirectoryInExePath", L"1"}}));
}

// Where the launcher looks for npx without the private Node.js: the absolute folders of
// PATH in order, each with the extensions of PATHEXT in order, as the interpreter would;
// never a relative entry (which names the current folder) and never a folder whose name
// the interpreter would expand (%). Nothing found: nothing is started.
TEST(ServiceCommand, NpxOnPathIsFoundByTheLauncher) {
  test::TempDir app("vyn no private node");
  test::TempDir started_from("vyn cwd");
  test::TempDir first("vyn first");
  test::TempDir second("vyn second");
  test::TempDir percent("vyn %PATH% x");
  started_from.write("npx.cmd", "planted");
  // Gives the relative entry "rel" something to find, so that a search that followed it would
  // return the wrong file and fail.
  started_from.write("rel/npx.cmd", "planted");
  percent.write("npx.cmd", "expanded by cmd");
  first.write("npx.bat", "first folder");
  first.write("npx.exe", "first folder, earlier extension");
  second.write("npx.cmd", "second folder");
  InFolder cwd(started_from.path());
  struct Case {
    const char* what;
    std::wstring path;
    // When empty, PATHEXT is left out of the environment and the launcher's default order applies.
    std::optional<std::wstring> pathext;
    std::optional<std::filesystem::path> found;
  };
  const std::wstring p = percent.path().native(), f = first.path().native(), s = second.path().native();
  // With f before s and no PATHEXT, npx.exe beats npx.bat in the first folder; with ".bat;.EXE"
  // the result turns round. With ".JS;.CMD" the first folder has no match, so the search moves on
  // to the second, and the name found is spelled npx.cmd although PATHEXT says .CMD.
  const Case cases[] = {
      {"relative entries and the current folder are passed over", L".;rel;" + s, std::nullopt, second.path() / "npx.cmd"},
      {"a folder with % is passed over", p + L";" + s, std::nullopt, second.path() / "npx.cmd"},
      {"the first folder wins, its extensions in PATHEXT's order", f + L";" + s, std::nullopt, first.path() / "npx.exe"},
      {"PATHEXT's order, in any letter case", f + L";" + s, L".bat;.EXE", first.path() / "npx.bat"},
      {"an extension the interpreter does not run is passed over", f + L";" + s, L".JS;.CMD", second.path() / "npx.cmd"},
      {"quoted entries", L"\"" + s + L"\"", std::nullopt, second.path() / "npx.cmd"},
      {"none on PATH", L".;rel;" + p, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    os::EnvList<wchar_t> env = {{L"Path", c.path}};
    if (c.pathext) env.push_back({L"PATHEXT", *c.pathext});
    const auto command = npx_command(18966, env, app.path() / ".npm-cache");
    if (!c.found) {
      ASSERT_FALSE(command.has_value());
      EXPECT_EQ(command.error().message, "program not found");
      continue;
    }
    ASSERT_TRUE(command.has_value()) << command.error().message;
    // The same cmd.exe form is expected for each kind of file found, npx.exe included.
    EXPECT_EQ(command->command_line,
              os::cmd_script_command_line<wchar_t>(c.found->native(), service_arguments(18966, "..\\.npm-cache")));
  }
}
#endif

}  // namespace
}  // namespace vyn
