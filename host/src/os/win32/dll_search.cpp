#include "os/dll_search.h"

#include <windows.h>

namespace vyn::os {

void restrict_dll_search() {
  // Windows 8 and later have it (and Windows 7 with KB2533623); on a system without it the
  // search stays as it was, which is no reason not to start.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace vyn::os
