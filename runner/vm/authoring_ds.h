// The data-structure operations that game code calls directly, without the
// built-in registry and without argument values: ds_grid create, get and set
// on plain 32-bit indices, and ds_stack create and push. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

class CDS_Grid;

// ds_grid_create: result becomes the new grid's handle, or stays the
// no-grid handle after "ds_grid_create :: invalid ds_grid size (%d, %d)"
// for a negative size. A width or height of 0 gives a grid without cells.
void DsGrid_Create(RValue* result, int32_t width, int32_t height);
// Copies cell (x, y) of the grid into result, which becomes undefined for a
// grid index naming no grid or a position outside the grid. While
// DsGridChecks is on these raise "Data structure with index does not
// exist." or warn "Grid %d, index out of bounds reading ..."; while off the
// miss is silent.
void DsGrid_Get(RValue* result, int32_t grid, int32_t x, int32_t y);
// Stores a copy of the value into cell (x, y). A grid index naming no grid
// or a position outside the grid stores nothing, with the error or the
// warning "Grid %d, index out of bounds writing ..." while DsGridChecks is
// on and silently while it is off.
void DsGrid_Set(int32_t grid, int32_t x, int32_t y, const RValue* value);
// ds_stack_create: result becomes the new stack's handle.
void DsStack_Create(RValue* result);
// Element 0 names the stack (a handle or an index); elements 1 to count-1
// are pushed in order.
void DsStack_PushValues(int32_t count, const RValue* const* values);

// The cell steps shared with the ds_grid_get / ds_grid_set built-ins, on a
// grid already resolved from gridIndex. Read: a copy of cell (x, y) into
// result; outside the grid result becomes undefined, with the warning "Grid
// %d, index out of bounds reading ..." when warn is set. Write: old (when
// given) receives the cell's value, then the cell a copy of the value; outside
// the grid nothing changes (false), with the writing warning when warn is set.
void DsGrid_ReadCell(RValue* result, int32_t gridIndex, const CDS_Grid* grid, int32_t x, int32_t y, bool warn);
bool DsGrid_WriteCell(int32_t gridIndex, CDS_Grid* grid, int32_t x, int32_t y, const RValue* value, bool warn,
                      RValue* old = nullptr);
