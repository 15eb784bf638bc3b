#include "os/dll_search.h"

namespace vyn::os {

// The dynamic loader searches only the folders the program's run path and the system name;
// nothing to narrow here.
void restrict_dll_search() {}

}  // namespace vyn::os
