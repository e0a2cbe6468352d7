// A random graph of tens of thousands of structs and arrays, changed while
// incremental collections run over many frames, ends with exactly the
// reachable objects alive and intact.
#include <gtest/gtest.h>

#include "tests/core/gc_stress_support.h"

namespace {

using CollectorStress = GCTest;

TEST_F(CollectorStress, RandomGraphKeepsReachableAndFreesTheRest) {
    GC_State().multithreaded = false;
    RunGraphStress(global, 20240611, 600, 200, 4000);
}

}  // namespace
