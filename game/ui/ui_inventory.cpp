// The inventory's global script, scr_inventory: for now only the global
// array of slots, empty at start, which the interface's grid draws; the
// inventory's functions join this same script when they are written.
#include "game/game_code.h"

VNL_GLOBAL(inventory);

RValue* vnl_GlobalScript_scr_inventory(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                       RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_inventory", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_inventory, vnl::Array(f, {}));
    return f.Return();
}
