// The ds_grid built-ins: creation and size, single cells, regions, disks,
// grid-to-grid operations, statistics and searches, sort, shuffle and the
// text form. Grids belong to the main thread; no lock is taken. The checked
// and release-mode forms of ds_grid_get / ds_grid_set are swapped behind the
// same names by Builtins_DsGrid_SelectAccessors.
#include <cstdint>

#include "runner/data/ds_grid.h"
#include "runner/data/ds_value.h"
#include "runner/lib/builtin_table.h"
#include "runner/lib/builtins_ds.h"
#include "runner/lib/builtins_ds_support.h"
#include "runner/lib/random.h"
#include "runner/vm/authoring_ds.h"
#include "runner/vm/function_registry.h"

namespace {

// Connects the script's ds_grid calls to CDS_Grid. Apart from creation and the empty
// ds_grid_to_mp_grid body, a handler resolves argument 0 to a grid, does nothing more when there
// is none, reads the other arguments by position and leaves the cell work to the container.
// GridArg serves handlers that need just the grid; the single-cell forms keep the index as well,
// since the cell calls take both. Shared bodies take the operation, the checked flag or a member
// pointer, so variants differ only in that choice.
CDS_Grid* GridArg(int argc, const RValue* args, int32_t position = 0) {
    return Ds_Arg(DsGrid_GetTable(), DS_KIND_GRID, argc, args, position);
}

int32_t Int(int argc, const RValue* args, int32_t position) { return Arg_GetInt32(args, argc, position); }
double Real(int argc, const RValue* args, int32_t position) { return Arg_GetReal(args, argc, position); }

void F_DsGridCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t width = Int(argc, args, 0);
    const int32_t height = Int(argc, args, 1);
    // Sizes go to DsGrid_Create untested here, and it is handed the result to fill;
    // ds_grid_resize, by contrast, tests its sizes before touching the grid.
    DsGrid_Create(&result, width, height);
}

void F_DsGridDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Destruction works by index, not by pointer, because Ds_DestroyWithNested takes the kind and
    // the index. A negative index means no grid was resolved, and nothing is destroyed.
    const int32_t index = Ds_ResolveHandle(args, argc, 0, DS_KIND_GRID, true);
    if (index >= 0) Ds_DestroyWithNested(DS_KIND_GRID, index);
}

void F_DsGridCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Argument 0 is the grid written to and argument 1 the one read. A missing destination ends
    // the call before the source is resolved.
    CDS_Grid* destination = GridArg(argc, args, 0);
    if (destination == nullptr) return;
    const CDS_Grid* source = GridArg(argc, args, 1);
    if (source != nullptr) destination->Assign(source);
}

void F_DsGridResize(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Grid* grid = GridArg(argc, args);
    if (grid == nullptr) return;
    const int32_t w = Int(argc, args, 1), h = Int(argc, args, 2);
    // A refused size leaves the grid and its cells as they were.
    if (DsGrid_CheckSize("ds_grid_resize", w, h)) grid->Resize(w, h);
}

void F_DsGridWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Without a grid the result is left as the caller set it up.
    if (const CDS_Grid* grid = GridArg(argc, args)) RValue_InitReal(&result, grid->Width());
}

void F_DsGridHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (const CDS_Grid* grid = GridArg(argc, args)) RValue_InitReal(&result, grid->Height());
}

void F_DsGridClear(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Grid* grid = GridArg(argc, args)) grid->Clear(Arg_GetValue(args, argc, 1));
}

// ds_grid_get / ds_grid_set and the pre and post forms: the grid resolved,
// then x and y; checked forms warn outside the grid, the release-mode forms
// keep the miss harmless and silent.
struct CellArgs {
    int32_t index;
    CDS_Grid* grid;
    int32_t x, y;
};

// Fills x and y only when it returns true, so callers must not use the cell after false.
bool ReadCellArgs(int argc, const RValue* args, CellArgs* cell) {
    cell->index = Ds_ResolveHandle(args, argc, 0, DS_KIND_GRID, true);
    cell->grid = DsGrid_GetTable().Get(cell->index);
    if (cell->grid == nullptr) return false;
    cell->x = Int(argc, args, 1);
    cell->y = Int(argc, args, 2);
    return true;
}

// The flag goes through to DsGrid_ReadCell unchanged, so both forms of ds_grid_get read their
// arguments alike and can be swapped.
void GetCell(RValue& result, int argc, RValue* args, bool checked) {
    CellArgs cell;
    if (ReadCellArgs(argc, args, &cell)) DsGrid_ReadCell(&result, cell.index, cell.grid, cell.x, cell.y, checked);
}

void F_DsGridGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { GetCell(result, argc, args, true); }
void F_DsGridGetUnchecked(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    GetCell(result, argc, args, false);
}

// Stores argument 3 into the cell; old (when given) receives what it held.
bool SetCell(int argc, RValue* args, bool checked, RValue* old) {
    CellArgs cell;
    if (!ReadCellArgs(argc, args, &cell)) return false;
    // The answer of DsGrid_WriteCell is passed up; ds_grid_set_pre uses it, the other callers
    // ignore it.
    return DsGrid_WriteCell(cell.index, cell.grid, cell.x, cell.y, Arg_GetValue(args, argc, 3), checked, old);
}

void F_DsGridSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetCell(argc, args, true, nullptr); }
void F_DsGridSetUnchecked(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    SetCell(argc, args, false, nullptr);
}

void F_DsGridSetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Gives the value just stored, like ++x, and only when the write reported success; otherwise
    // the result stays untouched.
    if (SetCell(argc, args, true, nullptr)) RValue_Assign(&result, Arg_GetValue(args, argc, 3));
}

void F_DsGridSetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The result itself is the slot for the old value, like x++. With 5 in the cell and 8 written,
    // this gives 5 and ds_grid_set_pre gives 8.
    SetCell(argc, args, true, &result);
}

void CellOp(int argc, RValue* args, int32_t op) {
    const int32_t index = Ds_ResolveHandle(args, argc, 0, DS_KIND_GRID, true);
    CDS_Grid* grid = DsGrid_GetTable().Get(index);
    if (grid == nullptr) return;
    const int32_t x = Int(argc, args, 1);
    const int32_t y = Int(argc, args, 2);
    // Unlike the helper SetCell above, this path has no checked flag and no old value, so
    // Builtins_DsGrid_SelectAccessors does not affect adding or multiplying.
    grid->SetCell(index, op, x, y, Arg_GetValue(args, argc, 3));
}

void F_DsGridAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args) { CellOp(argc, args, DS_GRID_ADD); }
void F_DsGridMultiply(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CellOp(argc, args, DS_GRID_MULTIPLY);
}

// (grid, x1, y1, x2, y2, ...): the corners after the grid.
struct Region {
    int32_t x1, y1, x2, y2;
};
// Corners are passed on in the order given, without sorting or clipping here. They fill positions
// 1 to 4, which is why a value that follows them is argument 5.
Region RegionArgs(int argc, const RValue* args) {
    return {Int(argc, args, 1), Int(argc, args, 2), Int(argc, args, 3), Int(argc, args, 4)};
}

// (grid, x, y, r, ...): the disk after the grid.
struct Disk {
    double x, y, r;
};
// Centre and radius are read as reals, so fractions reach the container. Three numbers rather than
// four put a following value at argument 4.
Disk DiskArgs(int argc, const RValue* args) { return {Real(argc, args, 1), Real(argc, args, 2), Real(argc, args, 3)}; }

void RegionOp(int argc, RValue* args, int32_t op) {
    CDS_Grid* grid = GridArg(argc, args);
    if (grid == nullptr) return;
    const Region r = RegionArgs(argc, args);
    grid->SetRegion(op, r.x1, r.y1, r.x2, r.y2, Arg_GetValue(args, argc, 5));
}

void F_DsGridSetRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args) { RegionOp(argc, args, DS_GRID_SET); }
void F_DsGridAddRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args) { RegionOp(argc, args, DS_GRID_ADD); }
void F_DsGridMultiplyRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    RegionOp(argc, args, DS_GRID_MULTIPLY);
}

void DiskOp(int argc, RValue* args, int32_t op) {
    CDS_Grid* grid = GridArg(argc, args);
    if (grid == nullptr) return;
    const Disk d = DiskArgs(argc, args);
    grid->SetDisk(op, d.x, d.y, d.r, Arg_GetValue(args, argc, 4));
}

void F_DsGridSetDisk(RValue&, CInstance*, CInstance*, int argc, RValue* args) { DiskOp(argc, args, DS_GRID_SET); }
void F_DsGridAddDisk(RValue&, CInstance*, CInstance*, int argc, RValue* args) { DiskOp(argc, args, DS_GRID_ADD); }
void F_DsGridMultiplyDisk(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    DiskOp(argc, args, DS_GRID_MULTIPLY);
}

// (grid, source, x1, y1, x2, y2, xpos, ypos).
void GridRegionOp(int argc, RValue* args, int32_t op) {
    CDS_Grid* grid = GridArg(argc, args, 0);
    if (grid == nullptr) return;
    // Both handles must resolve before anything is written. They may name the same grid, in which
    // case SetGridRegion gets its own grid as the source.
    const CDS_Grid* source = GridArg(argc, args, 1);
    if (source == nullptr) return;
    // With two grids first, the corners start at position 2, so RegionArgs, which reads from 1,
    // does not fit here.
    const int32_t x1 = Int(argc, args, 2), y1 = Int(argc, args, 3);
    const int32_t x2 = Int(argc, args, 4), y2 = Int(argc, args, 5);
    const int32_t xpos = Int(argc, args, 6), ypos = Int(argc, args, 7);
    grid->SetGridRegion(op, source, x1, y1, x2, y2, xpos, ypos);
}

void F_DsGridSetGridRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    GridRegionOp(argc, args, DS_GRID_SET);
}
void F_DsGridAddGridRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    GridRegionOp(argc, args, DS_GRID_ADD);
}
void F_DsGridMultiplyGridRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    GridRegionOp(argc, args, DS_GRID_MULTIPLY);
}

// Region and disk queries: the container writes the result.
using RegionQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RegionSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*) const;

// The member pointer is a template argument, so each instance is a plain function with the handler
// signature that the table can hold. Sum, max, min and mean share this body, and another query of
// the same shape needs only a new row.
template <RegionQuery query>
void F_Region(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CDS_Grid* grid = GridArg(argc, args);
    if (grid == nullptr) return;
    const Region r = RegionArgs(argc, args);
    (grid->*query)(&result, r.x1, r.y1, r.x2, r.y2);
}

// The disk counterpart of F_Region, with its own pointer type because the container takes reals
// here, not whole cell positions.
template <DiskQuery query>
void F_Disk(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CDS_Grid* grid = GridArg(argc, args);
    if (grid == nullptr) return;
    const Disk d = DiskArgs(argc, args);
    (grid->*query)(&result, d.x, d.y, d.r);
}

// Adds the sought value, argument 5 after the four corners; the exists, x and y built-ins differ
// only in the method named.
template <RegionSearch search>
void F_RegionSearch(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CDS_Grid* grid = GridArg(argc, args);
    if (grid == nullptr) return;
    const Region r = RegionArgs(argc, args);
    (grid->*search)(&result, r.x1, r.y1, r.x2, r.y2, Arg_GetValue(args, argc, 5));
}

// The sought value is argument 4 here, since a disk takes one number fewer than a region.
template <DiskSearch search>
void F_DiskSearch(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const CDS_Grid* grid = GridArg(argc, args);
    if (grid == nullptr) return;
    const Disk d = DiskArgs(argc, args);
    (grid->*search)(&result, d.x, d.y, d.r, Arg_GetValue(args, argc, 4));
}

void F_DsGridShuffle(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The random source is handed over as a function, so the container does not have to know where
    // its numbers come from.
    if (CDS_Grid* grid = GridArg(argc, args)) grid->Shuffle(Random_Int);
}

void F_DsGridSort(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Grid* grid = GridArg(argc, args);
    if (grid == nullptr) return;
    const int32_t column = Int(argc, args, 1);
    // SortColumn is given its direction as a sign: a true argument becomes 1, a false one -1.
    grid->SortColumn(column, Arg_GetBool(args, argc, 2) ? 1 : -1);
}

void F_DsGridWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Ds_SetTextResult takes over the written text: it frees the buffer after use, and raises an
    // error under this name when the text is null.
    if (const CDS_Grid* grid = GridArg(argc, args)) Ds_SetTextResult(result, grid->WriteToString(), "ds_grid_write");
}

void F_DsGridRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Grid* grid = GridArg(argc, args);
    if (grid == nullptr) return;
    const char* text = Arg_GetString(args, argc, 1);
    grid->ReadFromString(text, Ds_LegacyArgument(argc, args));
}

// The motion-planning area installs the real row at start-up.
void F_DsGridToMpGridInstalledLater(RValue&, CInstance*, CInstance*, int, RValue*) {}

// ds_grid_get and ds_grid_set start as the checked forms, so checking is in force until
// Builtins_DsGrid_SelectAccessors says otherwise. The counts follow the argument layouts above:
// setting a region takes 1 + 4 + 1 = 6, setting a disk 1 + 3 + 1 = 5.
const LibBuiltinEntry kGridBuiltins[] = {
    {"ds_grid_create", 2, F_DsGridCreate},
    {"ds_grid_destroy", 1, F_DsGridDestroy},
    {"ds_grid_copy", 2, F_DsGridCopy},
    {"ds_grid_resize", 3, F_DsGridResize},
    {"ds_grid_width", 1, F_DsGridWidth},
    {"ds_grid_height", 1, F_DsGridHeight},
    {"ds_grid_clear", 2, F_DsGridClear},
    {"ds_grid_get", 3, F_DsGridGet},
    {"ds_grid_set", 4, F_DsGridSet},
    {"ds_grid_set_pre", 4, F_DsGridSetPre},
    {"ds_grid_set_post", 4, F_DsGridSetPost},
    {"ds_grid_add", 4, F_DsGridAdd},
    {"ds_grid_multiply", 4, F_DsGridMultiply},
    {"ds_grid_set_region", 6, F_DsGridSetRegion},
    {"ds_grid_add_region", 6, F_DsGridAddRegion},
    {"ds_grid_multiply_region", 6, F_DsGridMultiplyRegion},
    {"ds_grid_set_disk", 5, F_DsGridSetDisk},
    {"ds_grid_add_disk", 5, F_DsGridAddDisk},
    {"ds_grid_multiply_disk", 5, F_DsGridMultiplyDisk},
    {"ds_grid_set_grid_region", 8, F_DsGridSetGridRegion},
    {"ds_grid_add_grid_region", 8, F_DsGridAddGridRegion},
    {"ds_grid_multiply_grid_region", 8, F_DsGridMultiplyGridRegion},
    {"ds_grid_get_sum", 5, F_Region<&CDS_Grid::GetSum>},
    {"ds_grid_get_max", 5, F_Region<&CDS_Grid::GetMax>},
    {"ds_grid_get_min", 5, F_Region<&CDS_Grid::GetMin>},
    {"ds_grid_get_mean", 5, F_Region<&CDS_Grid::GetMean>},
    {"ds_grid_get_disk_sum", 4, F_Disk<&CDS_Grid::GetDiskSum>},
    {"ds_grid_get_disk_max", 4, F_Disk<&CDS_Grid::GetDiskMax>},
    {"ds_grid_get_disk_min", 4, F_Disk<&CDS_Grid::GetDiskMin>},
    {"ds_grid_get_disk_mean", 4, F_Disk<&CDS_Grid::GetDiskMean>},
    {"ds_grid_value_exists", 6, F_RegionSearch<&CDS_Grid::ValueExists>},
    {"ds_grid_value_x", 6, F_RegionSearch<&CDS_Grid::ValueX>},
    {"ds_grid_value_y", 6, F_RegionSearch<&CDS_Grid::ValueY>},
    {"ds_grid_value_disk_exists", 5, F_DiskSearch<&CDS_Grid::ValueDiskExists>},
    {"ds_grid_value_disk_x", 5, F_DiskSearch<&CDS_Grid::ValueDiskX>},
    {"ds_grid_value_disk_y", 5, F_DiskSearch<&CDS_Grid::ValueDiskY>},
    {"ds_grid_shuffle", 1, F_DsGridShuffle},
    {"ds_grid_sort", 3, F_DsGridSort},
    {"ds_grid_write", 1, F_DsGridWrite},
    {"ds_grid_read", 2, F_DsGridRead},
    {"ds_grid_to_mp_grid", -1, F_DsGridToMpGridInstalledLater},
};

}  // namespace

void Builtins_DsGrid_Register() { LibBuiltins_AddAll(kGridBuiltins); }

// Hands out the same function that the table registers, so a caller can compare a row's handler
// with it.
BuiltinFunction Builtins_DsGrid_ToMpGridStandIn() { return F_DsGridToMpGridInstalledLater; }

// Works on names that Builtins_DsGrid_Register adds, so it belongs after registration. Both names
// change together, which keeps reading and writing under the same rule; ds_grid_set_pre and
// ds_grid_set_post stay checked either way.
void Builtins_DsGrid_SelectAccessors(bool checked) {
    Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetUnchecked);
    Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetUnchecked);
}
