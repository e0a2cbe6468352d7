// Connecting the texture load manager to the run.
#include "runner/app/texture_startup.h"

#include "runner/app/run_services.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_load.h"
#include "runner/vm/builtin_variables.h"

namespace {

void ProcessTextureLoads() {
    if (TextureLoadManager* m = TextureLoadManager::Get()) m->Update();
}

// The texture of the default sprite's first frame: its page entry's texture,
// else the first of its own textures.
int32_t FirstFrameTexture(int32_t index) {
    const CSprite* sprite = Sprite_Get(index);
    if (!sprite) return -1;
    if (!sprite->frames.empty() && sprite->frames[0]) return sprite->frames[0]->textureId;
    return sprite->textures.empty() ? -1 : sprite->textures[0];
}

// Sprites of the game data keep their definition: there is no loaded copy
// to go back to once a run-time group has changed them.
void KeepSprite(int32_t) {}

}  // namespace

TextureGroupAssetHooks Runner_TextureGroupStandIns() {
    TextureGroupAssetHooks standIns{};
    standIns.restoreSprite = KeepSprite;
    return standIns;
}

void Runner_StartTextureLoading() {
    TextureLoadManager::Create();
    TextureLoadManager* m = TextureLoadManager::Get();
    m->ResetSwitches();
    ImageLoadHooks hooks{};
    hooks.firstFrameTexture = FirstFrameTexture;
    hooks.spriteExists = Sprite_IsValid;
    hooks.applyToSprite = Sprite_ApplyAsyncLoad;
    m->SetImageLoadHooks(hooks);
    TextureGroup_SetAssetHooks(TextureGroupAssetHooks{Sprite_GameDataCount, KeepSprite, Sprite_Delete,
                                                      Font_GetDataFileCount, Font_Restore, Font_Delete,
                                                      Background_DataCount, Background_Restore, Background_Delete});
    RunServices& s = Run_Services();
    Run_InstallService(s.processTextureLoads, Run_StandInServices().processTextureLoads, ProcessTextureLoads);
}
