// Filling motion-planning grids from ds_grids, and ds_grid_to_mp_grid.
#include "runner/physics/motion_grid.h"

#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/value_convert.h"
#include "runner/vm/function_registry.h"

void MotionGrid_FromDsGrid(int32_t, int32_t, const RValue*, CInstance*, CInstance*) {
    // No motion-planning grid exists yet, so the destination never names a
    // live one.
    Core_RaiseError("ds_grid_to_mp_grid :: Invalid source or destination grid");
}

namespace {

// ds_grid_to_mp_grid(grid, motion grid [, function]): both indices are read
// as reals (a handle gives its slot); the grid handle is not resolved here.
void F_DsGridToMpGrid(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    const int32_t grid = Real_TruncateToInt32(Arg_GetReal(args, argc, 0));
    const int32_t motionGrid = Real_TruncateToInt32(Arg_GetReal(args, argc, 1));
    const RValue* method = argc > 2 ? Arg_GetMethod(args, argc, 2, self, other) : nullptr;
    MotionGrid_FromDsGrid(motionGrid, grid, method, self, other);
}

}  // namespace

void Builtins_MotionGrid_Install() { Function_Replace("ds_grid_to_mp_grid", F_DsGridToMpGrid); }
