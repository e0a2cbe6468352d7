// Direct data-structure entry points of game code: grids and stacks.
#include "runner/vm/authoring_ds.h"

#include <vector>

#include "runner/core/log.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_sequence.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "runner/vm/vm_error.h"

namespace {

// The grid of an index, or null; the message only while checks are on.
CDS_Grid* GridOf(int32_t grid) {
    CDS_Grid* record = DsGrid_GetTable().Get(grid);
    // The null record is handed back whether or not checks are on, so a caller has to test it
    // before use, as DsGrid_Get and DsGrid_Set do.
    if (record == nullptr && DsGridChecks) Core_RaiseError("Data structure with index does not exist.");
    return record;
}

// Releases what result held before resetting it, so result must already be a valid value on entry.
void SetUndefined(RValue* result) {
    RValue_Free(result);
    RValue_InitUndefined(result);
}

}  // namespace

void DsGrid_Create(RValue* result, int32_t width, int32_t height) {
    // Set first so that both early returns below leave result as the no-grid handle.
    Ds_SetNoHandle(result, DS_KIND_GRID);
    if (width < 0 || height < 0) {
        Core_RaiseError("ds_grid_create :: invalid ds_grid size (%d, %d)", width, height);
        return;
    }
    if (!DsGrid_CheckSize("ds_grid_create", width, height)) return;
    DsHandleTable<CDS_Grid>& table = DsGrid_GetTable();
    // The slot is taken first because its index is needed twice: to store the grid and to build
    // the handle.
    const int32_t index = table.AllocSlot();
    table.Store(index, new CDS_Grid(width, height));
    Ds_SetHandle(result, DS_KIND_GRID, index);
}

void DsGrid_ReadCell(RValue* result, int32_t gridIndex, const CDS_Grid* grid, int32_t x, int32_t y, bool warn) {
    const RValue* cell = grid->Cell(x, y);
    if (cell == nullptr) {
        if (warn) {
            VM_Warning("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                       grid->Width(), grid->Height());
        }
        SetUndefined(result);
        return;
    }
    RValue_Assign(result, cell);
}

bool DsGrid_WriteCell(int32_t gridIndex, CDS_Grid* grid, int32_t x, int32_t y, const RValue* value, bool warn,
                      RValue* old) {
    RValue* cell = grid->Cell(x, y);
    if (cell == nullptr) {
        if (warn) {
            VM_Warning("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                       grid->Width(), grid->Height());
        }
        return false;
    }
    // The old value has to be read before the store below overwrites the cell.
    if (old != nullptr) RValue_Assign(old, cell);
    // Must run before Proxy() is read on the next line, since the store is handed whatever proxy
    // the grid has at that moment.
    grid->EnsureProxy(value);
    Ds_StoreValue(cell, value, grid->Proxy());
    return true;
}

void DsGrid_Get(RValue* result, int32_t grid, int32_t x, int32_t y) {
    const CDS_Grid* record = GridOf(grid);
    if (record == nullptr) {
        SetUndefined(result);
        return;
    }
    DsGrid_ReadCell(result, grid, record, x, y, DsGridChecks);
}

void DsGrid_Set(int32_t grid, int32_t x, int32_t y, const RValue* value) {
    // The result of the write is dropped, so a caller cannot tell a stored value from a miss.
    if (CDS_Grid* record = GridOf(grid)) DsGrid_WriteCell(grid, record, x, y, value, DsGridChecks);
}

void DsStack_Create(RValue* result) {
    DsHandleTable<CDS_Stack>& table = DsStack_GetTable();
    const int32_t index = table.AllocSlot();
    table.Store(index, new CDS_Stack());
    Ds_SetHandle(result, DS_KIND_STACK, index);
}

void DsStack_PushValues(int32_t count, const RValue* const* values) {
    if (count < 1 || values == nullptr) return;
    // The elements are pointers, so element 0 is copied to a local that can be passed as a list of
    // one value, read at position 0.
    const RValue handle = *values[0];
    const int32_t index = Ds_ResolveHandle(&handle, 1, 0, DS_KIND_STACK, true);
    CDS_Stack* stack = DsStack_GetTable().Get(index);
    if (stack == nullptr) return;
    // Starts at 1 because element 0 names the stack: with count 4, values 1, 2 and 3 are pushed
    // and value 3 ends on top. With count 1 nothing is pushed.
    for (int32_t i = 1; i < count; ++i) stack->Push(values[i]);
}
