// Shared by the skeleton tests that run the real runner on the OpenGL
// device: a one-room game with a skeleton object (its sprite given at run
// time) and an 8 x 8 bitmap block far off screen, the fixture figure added
// with its two pages solid red and solid green, and the centre of what a
// slot shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/sprite/skeleton_sprite_fixture.h"

namespace skeleton_gl_game {

constexpr uint32_t kGrey = 0xFF404040u;
constexpr int32_t kSkeletonId = 100001, kBlockId = 100002;
constexpr int32_t kSkeletonObject = 0, kBlockObject = 1;

// With drawEvent the skeleton object draws by the first compiled-code
// record (a Draw event) instead of by default.
inline databuild::Description Game(bool drawEvent = false) {
    databuild::ObjectDescription skeleton, block;
    skeleton.name = "obj_skel";
    if (drawEvent) skeleton.events = {{8, 0, 0}};
    block.name = "obj_block";
    block.spriteWord = 0;
    databuild::Description game = RoomGl_Game();
    game.header->gameSpeed = 30;
    game.objects = std::vector<databuild::ObjectDescription>{skeleton, block};
    databuild::Sprite sprite;
    sprite.name = "spr_block";
    sprite.frames = {RoomGl_SolidImage(8, 200, 200, 200)};
    game.sprites = std::vector<databuild::Sprite>{sprite};
    databuild::RoomDescription room;
    room.name = "rm_skeleton";
    room.width = 64;
    room.height = 48;
    room.instances = {RoomGl_Instance(kSkeletonId, kSkeletonObject, 32, 46),
                      RoomGl_Instance(kBlockId, kBlockObject, 500, 500)};
    RoomGl_InstancesOverBackground(room, kGrey);
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

// The figure in the sprite table, its pages solid red and solid green
// (textures the sprite's data owns); its index, or -1.
inline int32_t AddFigure() {
    const int32_t figure = skeleton_sprite_fixture::AddFigureSprite("spr_figure");
    if (figure < 0) return -1;
    const uint8_t colours[2][3] = {{255, 0, 0}, {0, 255, 0}};
    size_t n = 0;
    for (skel::AtlasPage* page : Sprite_Get(figure)->skeletonData->atlas->Pages()) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16 * 16; ++i) pixels.insert(pixels.end(), {colours[n][0], colours[n][1], colours[n][2], 255});
        const int32_t id = GR_Texture_Create(16, 16, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
        page->rendererObject = new SkeletonPageRecord{nullptr, id, false};
        n = std::min<size_t>(n + 1, 1);
    }
    return figure;
}

inline CInstance* SkeletonInstanceOfRoom() { return Instance_FindById(kSkeletonId); }
inline CInstance* BlockInstanceOfRoom() { return Instance_FindById(kBlockId); }

// The centre of what a slot shows (its region's corners, or its mesh's
// first triangle) in skeleton space; false for other attachments.
inline bool SlotCentre(const skel::Skeleton& skeleton, const skel::Slot& slot, float* cx, float* cy) {
    const skel::Attachment* a = slot.GetAttachment();
    std::vector<float> world;
    std::vector<int32_t> corners;
    if (a != nullptr && a->Type() == skel::AttachmentType::Region) {
        world.resize(8);
        static_cast<const skel::RegionAttachment*>(a)->ComputeWorldVertices(*slot.bone, world.data());
        corners = {0, 1, 2, 3};
    } else if (a != nullptr && a->Type() == skel::AttachmentType::Mesh) {
        const auto* mesh = static_cast<const skel::MeshAttachment*>(a);
        world.resize(size_t(mesh->worldVerticesLength));
        mesh->ComputeWorldVertices(slot, skeleton, world.data());
        corners = {mesh->triangles[0], mesh->triangles[1], mesh->triangles[2]};
    } else {
        return false;
    }
    *cx = *cy = 0;
    for (int32_t k : corners) {
        *cx += world[2 * size_t(k)] / float(corners.size());
        *cy += world[2 * size_t(k) + 1] / float(corners.size());
    }
    return true;
}

}  // namespace skeleton_gl_game
