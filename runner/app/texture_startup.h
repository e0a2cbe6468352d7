// The texture load manager's place in a run: made before the game data is
// read, connected to the save area, the program folder and the sprite and
// font tables, and stepped once per frame after the step events.
#pragma once

#include "runner/gfx/texture_group.h"

// Makes the run's texture load manager (once; a relaunch keeps it), points
// it at the save area and the program folder, gives texture groups the asset
// tables they restore, and installs the per-frame update. Start-up, before
// the game data is read.
void Runner_StartTextureLoading();
// The stand-ins among the texture-group asset hooks start-up installs
// (restoreSprite keeps the sprite until sprites can be read again from the
// game data); the other members are null. Start-up listing.
TextureGroupAssetHooks Runner_TextureGroupStandIns();
