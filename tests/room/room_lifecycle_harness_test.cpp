// Rooms, instances and the main loop end to end through the in-process
// harness, with authoring-layer events.
#include "tests/room/lifecycle_support.h"

namespace {

using namespace lifecycle;

}  // namespace
