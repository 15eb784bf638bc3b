// The folders the launcher makes are the user's alone; those already there keep their mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/folders.h"
#include "support/temp_dir.h"

namespace vyn {
namespace {

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(FolderModes, MadeFoldersAre0700AndExistingOnesStayAsTheyAre) {
  test::TempDir root("vyn modes");
  const auto existing = root.path() / "shared";
  std::filesystem::create_directory(existing);
  ::chmod(existing.c_str(), 0755);
  const auto deep = existing / "data" / "vyn-web" / "workspace";
  ASSERT_TRUE(os::create_folders(deep).has_value());
  EXPECT_EQ(mode_of(existing), 0755u);
  for (const auto& made : {existing / "data", existing / "data" / "vyn-web", deep}) EXPECT_EQ(mode_of(made), 0700u) << made;
  // Made again: nothing changes.
  ::chmod(deep.c_str(), 0750);
  ASSERT_TRUE(os::create_folders(deep).has_value());
  EXPECT_EQ(mode_of(deep), 0750u);
}

}  // namespace
}  // namespace vyn
