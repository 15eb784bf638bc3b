#include "shell/download_name.h"

#include <gtest/gtest.h>

namespace vyn {
namespace {

TEST(DownloadName, SuggestedNamesStayOneFileInTheFolder) {
  const struct {
    const char* suggested;
    const char* name;
  } cases[] = {
      {"report.csv", "report.csv"},
      {"Quarterly report 2026.xlsx", "Quarterly report 2026.xlsx"},
      {"../../.bashrc", "bashrc"},
      {".bash_profile", "bash_profile"},
      {"..profile", "profile"},
      {". .ssh", "ssh"},
      {"...", "download"},
      {".", "download"},
      {"report.v2.csv", "report.v2.csv"},
      {"/etc/passwd", "passwd"},
      {"folder\\inner.txt", "inner.txt"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"name/", "download"},
      {"trailing. . ", "trailing"},
      {"tab\tand\nnewline.txt", "tab_and_newline.txt"},
      {"\xe6\x8a\xa5\xe5\x91\x8a.csv", "\xe6\x8a\xa5\xe5\x91\x8a.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::download_file_name(c.suggested), c.name) << c.suggested;
}

TEST(DownloadName, TakenNamesAreNumberedBeforeTheExtension) {
  const struct {
    const char* name;
    unsigned n;
    const char* numbered;
  } cases[] = {
      {"report.csv", 0, "report.csv"},
      {"report.csv", 1, "report (1).csv"},
      {"report.csv", 12, "report (12).csv"},
      {"archive.tar.gz", 2, "archive.tar (2).gz"},
      {"README", 1, "README (1)"},
      {".profile", 1, ".profile (1)"},
      {".config.json", 3, ".config (3).json"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::numbered_name(c.name, c.n), c.numbered) << c.name << " " << c.n;
}

}  // namespace
}  // namespace vyn
