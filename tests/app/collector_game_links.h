// Link names both collector harness games use, declared once here so their
// test files may be compiled in one translation unit.
#pragma once

#include "runner/vm/authoring.h"

VNL_FUNC(gc_target_frame_time);
VNL_VAR(n);
