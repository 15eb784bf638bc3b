// A finished download gets its name without replacing anything, also on a file system that
// lacks RENAME_NOREPLACE (the first attempt answers EINVAL or ENOSYS there, as renameat2(2)
// documents): the user's file of that name survives either way.
#include "os/posix/move_no_replace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace vyn::os {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int real_rename(const char* from, const char* to) { return rename_no_replace(from, to); }
int without_the_flag(const char*, const char*) {
  errno = EINVAL;
  return -1;
}
int on_an_old_kernel(const char*, const char*) {
  errno = ENOSYS;
  return -1;
}

TEST(MoveNoReplace, MovesToAFreeNameAndNeverReplacesATakenOne) {
  const struct {
    const char* how;
    NoReplaceRename rename;
  } ways[] = {{"renameat2", real_rename}, {"without RENAME_NOREPLACE", without_the_flag},
              {"without renameat2", on_an_old_kernel}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    test::TempDir dir("vyn publish");
    const auto partial = dir.write("report.csv.Ab12Cd.part", "the download\n");
    const auto taken = dir.write("report.csv", "the user's own report\n");

    EXPECT_EQ(move_no_replace(partial.string(), taken.string(), way.rename), EEXIST);
    EXPECT_EQ(read(taken), "the user's own report\n");
    EXPECT_EQ(read(partial), "the download\n");

    const auto free = dir.path() / "report (1).csv";
    EXPECT_EQ(move_no_replace(partial.string(), free.string(), way.rename), 0);
    EXPECT_EQ(read(free), "the download\n");
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(read(taken), "the user's own report\n");
    std::error_code error;
    EXPECT_EQ(fs::hard_link_count(free, error), 1u);  // the partial name let go of the file
  }
}

TEST(MoveNoReplace, OtherErrorsAreReportedAsTheyAre) {
  test::TempDir dir("vyn publish");
  const auto partial = dir.write("a.part", "bytes\n");
  // A missing folder: the fallback is not tried for errors other than a missing flag.
  EXPECT_EQ(move_no_replace(partial.string(), (dir.path() / "gone" / "a").string()), ENOENT);
  EXPECT_EQ(move_no_replace(partial.string(), (dir.path() / "gone" / "a").string(), without_the_flag), ENOENT);
  EXPECT_EQ(read(partial), "bytes\n");
}

}  // namespace
}  // namespace vyn::os
