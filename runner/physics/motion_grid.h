// Motion-planning grids as far as other areas reach them: filling one from
// a ds_grid. The grids themselves come with paths; until then no motion-grid
// index is live.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

struct CInstance;

// Marks each cell (x, y) of the motion grid blocked when the method (called
// with the ds_grid cell's value, x and y as self and other) answers true,
// or without a method when the cell's number is not 0, else free. Both
// indices must name live structures ("ds_grid_to_mp_grid :: Invalid source
// or destination grid") of one size ("ds_grid_to_mp_grid :: Error, grid
// sizes do not match"); after either error nothing changes. Main thread.
void MotionGrid_FromDsGrid(int32_t motionGrid, int32_t grid, const RValue* method, CInstance* self,
                           CInstance* other);

// Points the ds_grid family's ds_grid_to_mp_grid row at its implementation.
// Start-up, after the data-structure family registered.
void Builtins_MotionGrid_Install();
