// Script built-ins of the layer family (layers, backgrounds, sprites, tile
// maps, tiles, sequences, particle systems and texts on layers): one
// registrar per family, called in this order by Builtins_Layers_Register.
// Each family's registrar adds its names with their argument counts
// (253 names once every family is in).
#pragma once

class HookListing;

// layer_* (40 names: creation, destruction, depth, position, speeds,
// visibility, scripts, shader, target room, queries).
void Builtins_Layer_Register();
// layer_background_* (27; layer_background_change is a second name of
// layer_background_sprite).
void Builtins_LayerBackground_Register();
// layer_sprite_* (24).
void Builtins_LayerSprite_Register();
// instance_activate_layer, instance_deactivate_layer.
void Builtins_LayerInstanceActivation_Register();
// layer_tilemap_* (6) and tilemap_* (24).
void Builtins_LayerTilemap_Register();
void Builtins_Tilemap_Register();
// tileset_get_texture, tileset_get_uvs; tileset_get_name, tileset_get_info.
void Builtins_TilesetTexture_Register();
void Builtins_TilesetInfo_Register();
// draw_tilemap, draw_tile; tile_* (10); layer_tile_* (21).
void Builtins_TileDraw_Register();
void Builtins_Tile_Register();
void Builtins_LayerTile_Register();
// layer_instance_get_instance.
void Builtins_LayerInstance_Register();
// layer_sequence_* (28) and sequence_instance_exists.
void Builtins_LayerSequence_Register();
void Builtins_SequenceInstanceExists_Register();
// layer_particle_* (17); layer_text_* (46).
void Builtins_LayerParticle_Register();
void Builtins_LayerText_Register();

// Registers the whole layer family. Start-up, in the family order.
void Builtins_Layers_Register();
// Notes the registrars above whose built-ins are not written yet
// ("Registrar.<name>") with the area that writes them. Start-up listing.
void Builtins_Layers_ListPending(HookListing& listing);
