// Windows copies, the installed one included (it lives in the user's own
// %LOCALAPPDATA%\Programs), keep their data beside the launcher.
#include "launcher/user_data.h"

namespace vyn {

UserData user_data(const std::filesystem::path& app_dir) { return portable_user_data(app_dir); }

}  // namespace vyn
