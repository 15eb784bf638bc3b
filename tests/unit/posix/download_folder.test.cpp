// Where downloads go, on real folders and links: the user's download folder, never the home
// folder itself, however it is reached.
#include "os/posix/download_folder.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_dir.h"

namespace vyn {
namespace {

namespace fs = std::filesystem;

TEST(DownloadFolder, NeverTheHomeFolder) {
  enum class Downloads { missing, folder, link_to_home };
  const struct {
    const char* what;
    Downloads downloads;                // what ~/Downloads is
    const char* configured;             // $XDG_DOWNLOAD_DIR, relative to home ("" none, "." home)
    std::optional<const char*> chosen;  // relative to home; nothing: no folder at all
  } cases[] = {
      {"nothing configured, no Downloads yet", Downloads::missing, "", "Downloads"},
      {"nothing configured, Downloads there", Downloads::folder, "", "Downloads"},
      {"a folder of the user's choice", Downloads::folder, "Saved files", "Saved files"},
      {"configured as home: Downloads instead", Downloads::folder, ".", "Downloads"},
      {"nothing configured, Downloads a link to home", Downloads::link_to_home, "", std::nullopt},
      {"configured as home, Downloads a link to home", Downloads::link_to_home, ".", std::nullopt},
  };
  for (const auto& c : cases) {
    test::TempDir home("vyn download folder");
    const fs::path downloads = home.path() / "Downloads";
    if (c.downloads == Downloads::folder) fs::create_directory(downloads);
    if (c.downloads == Downloads::link_to_home) fs::create_directory_symlink(home.path(), downloads);
    const std::string configured = c.configured;
    const fs::path configured_path = configured.empty() ? fs::path() : configured == "." ? home.path() : home.path() / configured;
    const auto chosen = os::download_folder(home.path(), configured_path);
    if (c.chosen)
      EXPECT_EQ(chosen, std::optional(home.path() / *c.chosen)) << c.what;
    else
      EXPECT_EQ(chosen, std::nullopt) << c.what << ": " << chosen.value_or("");
  }
}

}  // namespace
}  // namespace vyn
