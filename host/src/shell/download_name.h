#pragma once
// Names of downloaded files in the user's download folder.
#include <string>
#include <string_view>

namespace vyn::shell {

// The name a page suggested, made safe to use as one file name inside the download
// folder: no folder parts, no names that mean a folder (".", ".."), no leading dot or
// space, never empty.
std::string download_file_name(std::string_view suggested);

// The n-th name to try when `name` is taken: "report.csv", "report (1).csv",
// "report (2).csv", ... (n = 0 gives the name itself). A leading dot does not start an
// extension (".profile (1)").
std::string numbered_name(std::string_view name, unsigned n);

}  // namespace vyn::shell
