// The mp_grid_* built-ins of the game family and ds_grid_to_mp_grid of the
// data-structure family. Grid ids, cells and coordinates are read as 32-bit
// integers (reals truncated toward zero); a path is a path reference or a
// number; an object is an object or instance reference or a number.
#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/reference.h"
#include "runner/core/value_convert.h"
#include "runner/physics/builtins_path.h"
#include "runner/physics/motion_grid.h"
#include "runner/vm/function_registry.h"

namespace {

// Connects the script functions for motion grids to the MPGrid_ functions. A handler reads its
// arguments by position, sets the script's result and makes at most one MPGrid_ call; no grid
// state is kept here. The mp_grid_* handlers leave as a table through Builtins_MotionGridRows,
// whereas ds_grid_to_mp_grid is put in place by name when Builtins_MotionGrid_Install runs.
int32_t I(RValue* args, int argc, int i) { return Arg_GetInt32(args, argc, i); }

// An object or instance target: a reference gives its index.
int32_t TargetArg(RValue* args, int argc, int i) {
    const RValue* value = Arg_GetValue(args, argc, i);
    // The reference's index is taken directly; any other kind goes through the ordinary int32
    // reader.
    return RValue_Kind(value) == VALUE_REF ? int32_t(RValue_RefIndex(value)) : I(args, argc, i);
}

// Gives the handlers one signature, so they all fit the row table and Function_Replace. Handlers
// that need neither self nor other cast them to void to avoid unused-parameter warnings.
#define GRID_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

GRID_BUILTIN(F_MpGridCreate) {
    (void)self;
    (void)other;
    // The new grid's id goes to the script as a real, which the other handlers read back as an
    // int32.
    RValue_InitReal(&result, MPGrid_Create(I(args, argc, 0), I(args, argc, 1), I(args, argc, 2), I(args, argc, 3),
                                           I(args, argc, 4), I(args, argc, 5)));
}

GRID_BUILTIN(F_MpGridDestroy) {
    (void)self;
    (void)other;
    // Written before the call, so the result is already set whatever MPGrid_Destroy does; the
    // other handlers with nothing to answer do the same.
    RValue_InitUndefined(&result);
    MPGrid_Destroy(I(args, argc, 0));
}

GRID_BUILTIN(F_MpGridClearAll) {
    (void)self;
    (void)other;
    RValue_InitUndefined(&result);
    MPGrid_ClearAll(I(args, argc, 0));
}

GRID_BUILTIN(F_MpGridClearCell) {
    (void)self;
    (void)other;
    RValue_InitUndefined(&result);
    MPGrid_ClearCell(I(args, argc, 0), I(args, argc, 1), I(args, argc, 2));
}

GRID_BUILTIN(F_MpGridAddCell) {
    (void)self;
    (void)other;
    RValue_InitUndefined(&result);
    MPGrid_AddCell(I(args, argc, 0), I(args, argc, 1), I(args, argc, 2));
}

GRID_BUILTIN(F_MpGridGetCell) {
    (void)self;
    (void)other;
    RValue_InitReal(&result, MPGrid_GetCell(I(args, argc, 0), I(args, argc, 1), I(args, argc, 2)));
}

GRID_BUILTIN(F_MpGridClearRectangle) {
    (void)self;
    (void)other;
    RValue_InitUndefined(&result);
    // The four corner numbers go on in script order, unsorted.
    MPGrid_ClearRectangle(I(args, argc, 0), I(args, argc, 1), I(args, argc, 2), I(args, argc, 3), I(args, argc, 4));
}

GRID_BUILTIN(F_MpGridAddRectangle) {
    (void)self;
    (void)other;
    RValue_InitUndefined(&result);
    MPGrid_AddRectangle(I(args, argc, 0), I(args, argc, 1), I(args, argc, 2), I(args, argc, 3), I(args, argc, 4));
}

GRID_BUILTIN(F_MpGridAddInstances) {
    RValue_InitUndefined(&result);
    // The one mp_grid_* handler that uses self and other: both travel with the target.
    MPGrid_AddInstance(I(args, argc, 0), TargetArg(args, argc, 1), Arg_GetBool(args, argc, 2), self, other);
}

GRID_BUILTIN(F_MpGridPath) {
    (void)self;
    (void)other;
    // Reading the grid and the path in statements of their own fixes their order. Inside a call's
    // argument list C++ leaves the order of evaluation open.
    const int32_t grid = I(args, argc, 0);
    const auto path = int32_t(Arg_GetRef(args, argc, 1, int32_t(PATH_REF_TYPE), false));
    const bool found = MPGrid_Path(grid, path, I(args, argc, 2), I(args, argc, 3), I(args, argc, 4),
                                   I(args, argc, 5), Arg_GetBool(args, argc, 6));
    RValue_InitReal(&result, found ? 1.0 : 0.0);
}

GRID_BUILTIN(F_MpGridDraw) {
    (void)self;
    (void)other;
    RValue_InitUndefined(&result);
    MPGrid_Draw(I(args, argc, 0));
}

GRID_BUILTIN(F_MpGridToDsGrid) {
    (void)self;
    (void)other;
    RValue_InitUndefined(&result);
    MPGrid_ToDsGrid(I(args, argc, 0), I(args, argc, 1));
}

// ds_grid_to_mp_grid(ds_grid, mp_grid [, function]): both indices are read
// as reals (a handle gives its slot).
GRID_BUILTIN(F_DsGridToMpGrid) {
    RValue_InitUndefined(&result);
    const int32_t grid = Real_TruncateToInt32(Arg_GetReal(args, argc, 0));
    const int32_t motionGrid = Real_TruncateToInt32(Arg_GetReal(args, argc, 1));
    const RValue* method = argc > 2 ? Arg_GetMethod(args, argc, 2, self, other) : nullptr;
    // A null method has two meanings, told apart by argc. With two arguments it means no function
    // was given and the copy goes ahead; with three it means Arg_GetMethod produced none, and the
    // motion grid is left untouched.
    if (argc > 2 && method == nullptr) return;
    // The motion grid comes first here, although the script gives it second.
    MPGrid_FromDsGrid(motionGrid, grid, method, self, other);
}

// ds_grid_to_mp_grid has no row because it belongs to the data-structure family and is installed
// by name below.
const BuiltinRow kMotionGridRows[] = {
    {"mp_grid_create", 6, F_MpGridCreate},
    {"mp_grid_destroy", 1, F_MpGridDestroy},
    {"mp_grid_clear_all", 1, F_MpGridClearAll},
    {"mp_grid_clear_cell", 3, F_MpGridClearCell},
    {"mp_grid_clear_rectangle", 5, F_MpGridClearRectangle},
    {"mp_grid_add_cell", 3, F_MpGridAddCell},
    {"mp_grid_get_cell", 3, F_MpGridGetCell},
    {"mp_grid_add_rectangle", 5, F_MpGridAddRectangle},
    {"mp_grid_add_instances", 3, F_MpGridAddInstances},
    {"mp_grid_path", 7, F_MpGridPath},
    {"mp_grid_draw", 1, F_MpGridDraw},
    {"mp_grid_to_ds_grid", 2, F_MpGridToDsGrid},
};

}  // namespace

std::span<const BuiltinRow> Builtins_MotionGridRows() { return kMotionGridRows; }

// Swaps the body behind an existing name, so the data-structure family has to be registered before
// this runs.
void Builtins_MotionGrid_Install() { Function_Replace("ds_grid_to_mp_grid", F_DsGridToMpGrid); }
