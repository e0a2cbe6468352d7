// Skeleton sprites made in memory from the skeleton kit's fixture figure:
// the sprite record filled from the figure's JSON and atlas texts (its pages
// without textures), and a sprite of type 2 holding it placed in the sprite
// table.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/kit_memory.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skeleton_json.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"

namespace skeleton_sprite_fixture {

inline std::string ReadFigureFile(const char* name) {
    std::ifstream in(std::string(SKELETON_FIXTURES_DIR "/") + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The figure's record (null when its texts do not read).
inline std::unique_ptr<SkeletonSpriteData> FigureData() {
    auto data = std::make_unique<SkeletonSpriteData>();
    const std::string atlas = ReadFigureFile("figure.atlas");
    const std::string json = ReadFigureFile("figure.json");
    // The pages get no textures: the runner's page hook, when installed,
    // would look for the page images beside the program.
    const SkeletonKitHooks hooks = SkeletonKit_Hooks();
    SkeletonKit_SetPageHooks(nullptr, nullptr);
    data->atlas = skel::Atlas::Create(atlas.data(), atlas.size(), "", nullptr);
    SkeletonKit_SetPageHooks(hooks.createPageTexture, hooks.disposePageTexture);
    if (data->atlas == nullptr) return nullptr;
    data->json = new skel::SkeletonJson(data->atlas);
    data->skeletonData = data->json->ReadSkeletonData(json.data(), json.size());
    return data->IsValid() ? std::move(data) : nullptr;
}

// A skeleton sprite of the figure, speed in frames per game frame (so the
// sprite frame rate is the game's), placed in the table; its index, or -1.
inline int32_t AddFigureSprite(const char* name) {
    std::unique_ptr<SkeletonSpriteData> data = FigureData();
    if (data == nullptr) return -1;
    auto* sprite = new CSprite();
    sprite->type = SPRITE_TYPE_SKELETON;
    sprite->frameCount = SPRITE_SKELETON_FRAME_COUNT;
    sprite->width = 60;
    sprite->height = 120;
    sprite->playbackSpeed = 1;
    sprite->playbackSpeedType = 1;
    sprite->skeletonData = data.release();
    return Sprite_Add(sprite, name);
}

}  // namespace skeleton_sprite_fixture
