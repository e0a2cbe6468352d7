// The layer family's registration in its fixed order. Each family's
// registrar is empty until that family's built-ins are written; the order
// here fixes their built-in indices.
#include "runner/room/builtins_layers.h"

#include "runner/core/hook_listing.h"

// The registrars whose built-ins are not written yet, each with the area
// that writes them; they register nothing and the start-up listing names them.
#define LAYER_FAMILIES_TO_COME(X)                                                    \
    X(Builtins_TileDraw_Register, "tile drawing (draw_tilemap, draw_tile)")

#define LAYER_FAMILY_EMPTY(name, area) \
    void name() {}
LAYER_FAMILIES_TO_COME(LAYER_FAMILY_EMPTY)
#undef LAYER_FAMILY_EMPTY

void Builtins_Layers_ListPending(HookListing& listing) {
#define LAYER_FAMILY_NOTE(name, area) listing.Note("Registrar", #name, true, area);
    LAYER_FAMILIES_TO_COME(LAYER_FAMILY_NOTE)
#undef LAYER_FAMILY_NOTE
}

void Builtins_Layers_Register() {
    Builtins_Layer_Register();
    Builtins_LayerBackground_Register();
    Builtins_LayerSprite_Register();
    Builtins_LayerInstanceActivation_Register();
    Builtins_LayerTilemap_Register();
    Builtins_Tilemap_Register();
    Builtins_TilesetTexture_Register();
    Builtins_TilesetInfo_Register();
    Builtins_TileDraw_Register();
    Builtins_Tile_Register();
    Builtins_LayerTile_Register();
    Builtins_LayerInstance_Register();
    Builtins_LayerSequence_Register();
    Builtins_SequenceInstanceExists_Register();
    Builtins_LayerParticle_Register();
    Builtins_LayerText_Register();
}
