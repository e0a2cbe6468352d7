// Registration of the data-structure built-ins (ds_exists, ds_set_precision
// and the ds_stack, ds_queue, ds_list, ds_map, ds_priority and ds_grid
// families) and the switch between the checked and unchecked grid accessors.
#pragma once

#include "runner/core/builtin_row.h"

// Adds the family's names in their fixed order. Start-up only.
void Builtins_DS_Register();
// Points "ds_grid_get" and "ds_grid_set" at the forms that test positions
// (true) or the release-mode forms that only keep misses harmless (false).
void Builtins_DsGrid_SelectAccessors(bool checked);
// The body ds_grid_to_mp_grid is registered with until the motion-planning
// area puts its own in (it does nothing), for the start-up listing.
BuiltinFunction Builtins_DsGrid_ToMpGridStandIn();
