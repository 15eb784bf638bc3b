#include "os/termination_signals.h"

namespace vyn::os {

// Nothing to catch: see the header.
struct TerminationWatch::State {};

TerminationWatch::TerminationWatch(std::function<void()>) {}
TerminationWatch::~TerminationWatch() = default;

}  // namespace vyn::os
