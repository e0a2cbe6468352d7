// End to end: a player-like object whose step event reads the arrow keys
// and moves with move_and_collide against a databuild tile map (a floor and
// a wall), driven by key events injected into the harness window. The real
// runner's start-up, no fake service.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/script.h"
#include "runner/window/window.h"
#include "tests/room/room_run_support.h"
#include "tests/support/call_registered.h"
#include "tests/support/square_shapes.h"
#include "tools/databuild/databuild.h"

namespace player_motion_harness_tests {

namespace {

// The id is fixed here because the room record, the layer's instance list and the lookup in SetUp
// must name the same instance.
constexpr int32_t kPlayer1 = 100001;
// A map of 40 by 30 cells of 8 pixels covers 320 by 240 pixels.
constexpr int32_t kColumns = 40, kRows = 30, kTile = 8;
// In pixels the floor's top is 25 * 8 = 200 and the wall's left side is 20 * 8 = 160; the test's
// limits are computed from these.
constexpr int32_t kFloorRow = 25, kWallColumn = 20;
constexpr int32_t kVkUp = 38, kVkRight = 39;
// SetUp stores the tile map's element id here because PlayerStep is a plain function and cannot
// reach the fixture.
int32_t g_tileMap = -1;

// Asks the registered keyboard_check function, so it sees the input state a game script would. The
// answer comes back as a number so that PlayerStep can multiply by it.
double Key(int32_t vk) {
    std::vector<RValue> args{RValue_MakeReal(vk)};
    RValue r = CallRegistered("keyboard_check", args);
    const double down = RValue_AsReal(&r);
    RValue_Free(&r);
    return down;
}

// The player's step: two pixels a frame toward the keys held, against the
// tile map.
void PlayerStep(CInstance* self, CInstance*) {
    // The y axis grows downward, hence the minus for up. Both keys held give (2, -2), none gives
    // (0, 0).
    const double dx = 2 * Key(kVkRight), dy = -2 * Key(kVkUp);
    RValue map{};
    // The id is wrapped as a tile map reference, which tells move_and_collide that the number
    // names a tile map and not an object or instance.
    RValue_InitRef(&map, REF_TILEMAP, g_tileMap);
    std::vector<RValue> args{RValue_MakeReal(dx), RValue_MakeReal(dy), map};
    // The instance to move is passed as self. The result is dropped, as the test judges the move
    // by the player's position.
    RValue r = CallRegistered("move_and_collide", args, self);
    RValue_Free(&r);
}
void Nothing(CInstance*, CInstance*) {}
// The order matters: events name their script by its index here, so the player's step event needs
// PlayerStep at index 1.
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_nothing", reinterpret_cast<CompiledFunction>(Nothing), nullptr},
    {"vnl_Event_player_step", reinterpret_cast<CompiledFunction>(PlayerStep), nullptr},
};
void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// Builds one room with the player on layer 1 and the tile map on layer 2. Sprites, objects and
// tile sets are referred to by their position in these vectors, so reordering them changes what
// the indexes mean.
databuild::Description Game() {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.header->lastInstanceId = kPlayer1;
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_player", 8, 8), OpaqueSprite("spr_tiles", 16, 8)};
    databuild::ObjectDescription player;
    player.name = "obj_player";
    player.spriteWord = 0;
    // Event type 3 is the step event, subtype 0 the normal step, and 1 is PlayerStep's index in
    // g_scripts.
    player.events = {{3, 0, 1}};
    game.objects = std::vector<databuild::ObjectDescription>{player};
    game.tilesets = std::vector<databuild::TilesetDescription>{OpaqueTileset("ts_cave", 1)};
    databuild::RoomDescription room;
    room.name = "rm_cave";
    // y is 25 * 8 - 8 - 1 = 191: the floor's top at 200, less the 8 pixel sprite and one spare
    // pixel, so the player starts clear of the floor.
    room.instances = {roomtest::Record(kPlayer1, 0, 40, kFloorRow * kTile - kTile - 1)};
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {kPlayer1};
    databuild::LayerRecord tiles;
    tiles.name = "Tiles";
    tiles.id = 2;
    tiles.type = databuild::LAYER_TYPE_TILEMAP;
    tiles.tileSet = 0;
    tiles.tileWidth = kColumns;
    tiles.tileHeight = kRows;
    // Cells are stored row by row, so column c of row r is at r * 40 + c. Zero leaves a cell
    // empty.
    tiles.cells.assign(size_t(kColumns * kRows), 0);
    // Fills cells 1000 to 1039, the whole of row 25.
    for (int32_t c = 0; c < kColumns; ++c) tiles.cells[size_t(kFloorRow * kColumns + c)] = 1;
    // Fills column 20 from row 0 to row 24, cells 20 to 980, so the wall ends right on top of the
    // floor.
    for (int32_t r = 0; r < kFloorRow; ++r) tiles.cells[size_t(r * kColumns + kWallColumn)] = 1;
    room.layers = {layer, tiles};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

class PlayerMotion : public ::testing::Test {
protected:
    void SetUp() override {
        Run_ResetServices();
        // Installed before Start, so that the script table is in place when the game data is
        // loaded.
        GameFile_SetDescriptorInit(FillDescriptor);
        HarnessOptions options;
        options.gameData = databuild::Build(Game());
        ASSERT_TRUE(harness_.Start(options));
        ASSERT_NE(Room_Current, nullptr);
        // Layer 2 is the tile layer. The loop keeps the id of the last element on it, which is the
        // tile map.
        for (LayerElement* e = Room_Current->FindLayerById(2)->first; e != nullptr; e = e->next) g_tileMap = e->id;
        player_ = Instance_FindById(kPlayer1);
        ASSERT_NE(player_, nullptr);
    }
    void TearDown() override {
        // Start may have failed in SetUp, in which case there is nothing to stop.
        if (harness_.Running()) {
            EXPECT_EQ(harness_.Stop(), 0);
        }
        // The hook is global and would otherwise carry over to later tests in the same process.
        GameFile_SetDescriptorInit(nullptr);
    }
    // Hands the event to the window only; a frame must be stepped before keyboard_check reports
    // the change.
    void Press(int32_t vk, bool down) {
        WindowEvent event;
        event.kind = down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
        event.vk = vk;
        harness_.Window()->Inject(event);
    }

    RunnerHarness harness_;
    CInstance* player_ = nullptr;
};

TEST_F(PlayerMotion, WalksTheFloorStopsAtTheWallAndSlidesUpIt) {
    const float startY = player_->y;
    harness_.StepFrames(5);
    EXPECT_FLOAT_EQ(player_->x, 40) << "no key, no move";
    Press(kVkRight, true);
    harness_.StepFrames(1);  // the key reaches the input state at the pump
    const float x0 = player_->x;
    harness_.StepFrames(10);
    // Measured from x0, so it does not matter whether the first frame already moved: 10 frames of
    // 2 pixels make 20.
    EXPECT_FLOAT_EQ(player_->x, x0 + 20);
    EXPECT_FLOAT_EQ(player_->y, startY) << "the floor neither stops nor lifts it";
    // On to the wall: it stops against the wall's left side, at most a step
    // short, and stays on the floor.
    harness_.StepFrames(80);
    // Brings the bounding box up to date with the position before its edges are read.
    player_->UpdateCollisionSkeleton(true);
    const float wallLeft = float(kWallColumn * kTile);
    EXPECT_LE(player_->bboxRight, wallLeft + 1);
    EXPECT_GE(player_->bboxRight, wallLeft - 1);
    EXPECT_LE(player_->bboxBottom, float(kFloorRow * kTile) + 1);
    const float atWallX = player_->x, atWallY = player_->y;
    EXPECT_GT(atWallY, startY - 8) << "right alone does not carry it far up the wall";
    // Up and right: blocked to the right, it slides up along the wall.
    Press(kVkUp, true);
    // Eleven frames climb at most 22 pixels, which leaves room for the frame that takes in the key
    // and still passes the 15 asked for below.
    harness_.StepFrames(11);
    EXPECT_NEAR(player_->x, atWallX, 1.0);
    EXPECT_LT(player_->y, atWallY - 15);
    player_->UpdateCollisionSkeleton(true);
    EXPECT_LE(player_->bboxRight, wallLeft + 1);
    // Keys up: it stays.
    Press(kVkUp, false);
    Press(kVkRight, false);
    // The releases must be taken in before the rest position is recorded, or a last move could
    // fall between the two readings.
    harness_.StepFrames(1);
    const float restX = player_->x, restY = player_->y;
    harness_.StepFrames(5);
    EXPECT_FLOAT_EQ(player_->x, restX);
    EXPECT_FLOAT_EQ(player_->y, restY);
}

}  // namespace

}  // namespace player_motion_harness_tests
