#include "os/orphans.h"

namespace vyn::os {

void adopt_orphans() {}  // see the header

}  // namespace vyn::os
