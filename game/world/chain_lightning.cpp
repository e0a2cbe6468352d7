// The chain lightnings' unit (scr_chain_lightning) in its least form: the
// global list chain_lightnings, empty at start, and scr_draw_chain_lightnings,
// which the light controllers call for their effects surface. Nothing adds a
// bolt yet, so there is never one to draw.
#include "game/game_code.h"

VNL_GLOBAL(chain_lightnings);
VNL_GLOBAL(scr_draw_chain_lightnings);

// function scr_draw_chain_lightnings(): returns at once while the list is
// empty, which it always is until bolts are spawned.
RValue* vnl_Script_scr_draw_chain_lightnings(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_draw_chain_lightnings", self, other, result, argc, argv);
    return f.Return();
}

RValue* vnl_GlobalScript_scr_chain_lightning(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_chain_lightning", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_chain_lightnings, vnl::Array(f, {}));
    vnl::SetGlobal(vnl_global_scr_draw_chain_lightnings,
                   vnl::Method(f, vnl_Script_scr_draw_chain_lightnings, false));
    return f.Return();
}
