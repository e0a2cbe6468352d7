// The layer family's registration in its fixed order. Each family's
// registrar is empty until that family's built-ins are written; the order
// here fixes their built-in indices.
#include "runner/room/builtins_layers.h"

void Builtins_TilesetTexture_Register() {}
void Builtins_TilesetInfo_Register() {}
void Builtins_TileDraw_Register() {}
void Builtins_LayerTile_Register() {}
void Builtins_LayerSequence_Register() {}
void Builtins_SequenceInstanceExists_Register() {}
void Builtins_LayerText_Register() {}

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
