// Tile maps in collision over a tile set and a room written by databuild: the
// five tile tests with whole tiles and per pixel, the cell masks and the
// tile-frame table, mirrored and turned tiles, the edges of each sample rule,
// cells and tile sets the data gets wrong, the result list, the missing tile
// set, and the probing instance put back on every exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/data/ds_list.h"
#include "runner/physics/tilemap_collision.h"
#include "runner/room/layer.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"
#include "tests/room/room_test_util.h"
#include "tests/support/mask_sprite.h"

namespace tilemap_collision_tests {

namespace {

// The error hook appends its texts here. It is a file-level variable that outlives a test, so
// SetUp clears it, and a test can compare the whole vector to check both the texts and their
// order.
std::vector<std::string> g_raised;

// The collision image: four 4 x 4 tiles in a row. Tile 1 has a solid left
// half, tile 2 is solid, tile 3 has only its right column solid.
const std::vector<std::string> kTileImage(4, "....##..####...#");

// These indexes follow the order of the Sprite_Add calls in SetUp, which asserts each one. Adding
// a sprite in between would shift the later numbers.
constexpr int32_t kCollisionSprite = 0;
constexpr int32_t kSquareSprite = 1;     // 4 x 4 solid, per pixel
constexpr int32_t kMasklessSprite = 2;   // no collision mask
constexpr int32_t kWholeTileSprite = 3;  // the tile image, rectangle kind

// The map's origin in the room (the layer's offsets) and its cells.
constexpr float kOX = 100, kOY = 50;
// With 4 x 4 tiles the map spans x 100 to 116 and y 50 to 58. The coordinates in the tests are
// chosen against those edges.
constexpr int32_t kColumns = 4, kRows = 2;

// Builds a real data file, loads the tile set and room from it, and points the current room at a
// private copy of the layers. Tests then change that loaded map and tile set in place, using Reset
// between table rows to undo the changes.
class TileMapCollision : public ::testing::Test {
protected:
    void SetUp() override {
        g_raised.clear();
        Core_SetRaiseErrorHook([](const char* text) { g_raised.emplace_back(text); });
        Sprite_Init();
        // release() gives up ownership of the sprite, so from Sprite_Add on the sprite table holds
        // it and the fixture never deletes it itself.
        CSprite* tiles = MaskSprite({kTileImage}).release();
        // Kind 1 gives the per-pixel answers in the cases below; the same image added with kind 0
        // is treated as whole tiles even when a query asks for precise.
        tiles->collisionKind = 1;
        ASSERT_EQ(Sprite_Add(tiles, "spr_tiles"), kCollisionSprite);
        CSprite* square = MaskSprite({std::vector<std::string>(4, "####")}).release();
        square->collisionKind = 1;
        ASSERT_EQ(Sprite_Add(square, "spr_square"), kSquareSprite);
        // Filled in by hand so that it has a size, a frame and a box of 0 to 3 but no mask.
        // Queries using it must come back without a hit although the sprite exists.
        auto* bare = new CSprite;
        bare->width = bare->height = 4;
        bare->frameCount = 1;
        bare->bboxRight = bare->bboxBottom = 3;
        ASSERT_EQ(Sprite_Add(bare, "spr_bare"), kMasklessSprite);
        CSprite* whole = MaskSprite({kTileImage}).release();
        whole->collisionKind = 0;
        ASSERT_EQ(Sprite_Add(whole, "spr_whole"), kWholeTileSprite);

        // Tile set 0: tiles 4 x 4, two frames each; tile 2 is empty at frame 1.
        databuild::Description d;
        databuild::TilesetDescription set;
        set.name = "ts_blocks";
        set.source = databuild::Image{16, 4, std::vector<uint8_t>(16 * 4 * 4, 255)};
        set.tileWidth = set.tileHeight = 4;
        set.columns = 4;
        set.frameCount = 2;
        // The table is indexed by tile * frameCount + frame. Tile 2 at frame 0 reads entry 4,
        // which is 2; at frame 1 it reads entry 5, which is 0 and therefore empty. Eight entries
        // cover tiles 0 to 3, so a cell with index 9 would need entry 18 and lies outside.
        set.tileIds = {0, 0, 1, 1, 2, 0, 3, 3};
        set.spriteIndex = kCollisionSprite;
        set.withImage = false;
        d.tilesets = std::vector<databuild::TilesetDescription>{set};
        databuild::RoomDescription room;
        room.name = "rm_blocks";
        databuild::LayerRecord layer;
        layer.type = databuild::LAYER_TYPE_TILEMAP;
        layer.tileSet = 0;
        // In a tile map layer record these two fields carry the number of columns and rows, not a
        // size in pixels. The pixel size of a tile comes from the tile set.
        layer.tileWidth = kColumns;
        layer.tileHeight = kRows;
        layer.xoffset = kOX;
        layer.yoffset = kOY;
        layer.cells = std::vector<uint32_t>(size_t(kColumns * kRows), 2u);
        room.layers = {layer};
        d.rooms = std::vector<databuild::RoomDescription>{room};
        file_ = databuild::Build(d);
        std::string error;
        uint32_t size = 0;
        // ChunkData returns an offset into the file and writes the chunk length to size. The
        // variable is used again for the ROOM chunk, so Background_Load has to run before the
        // second lookup overwrites it.
        const uint32_t bgnd = roomtest::ChunkData(file_, "BGND", &size);
        ASSERT_TRUE(Background_Load(file_.data(), file_.size(), file_.data() + bgnd, size, &error)) << error;
        const uint32_t rooms = roomtest::ChunkData(file_, "ROOM", &size);
        ASSERT_TRUE(Room_LoadChunk(file_.data() + rooms, size, file_.data(), file_.size(), 15, &error)) << error;
        // The tests work on a copy of the room asset's layers, held by the fixture.
        running_.CopyLayersFrom(*Room_GetAsset(0));
        ASSERT_NE(running_.firstLayer, nullptr);
        // The cast is unchecked, so the kind is asserted just below before any test uses the tile
        // map members.
        map_ = static_cast<LayerTilemapElement*>(running_.firstLayer->first);
        ASSERT_NE(map_, nullptr);
        ASSERT_EQ(map_->Kind(), LAYER_ELEMENT_TILEMAP);
        // The queries receive just an element id and look it up through the current room. With
        // this pointer null they find no map and report no hit.
        Room_Current = &running_;
        // Some table rows overwrite the tile set's size and separation or move the map. The loaded
        // values are kept here so that Reset can restore them without building the file again.
        const CBackground* loaded = Background_Get(0);
        loadedSize_[0] = loaded->tileWidth;
        loadedSize_[1] = loaded->tileHeight;
        loadedSize_[2] = loaded->tileHorizontalSeparator;
        loadedSize_[3] = loaded->tileVerticalSeparator;
        loadedOrigin_[0] = map_->x;
        loadedOrigin_[1] = map_->y;
    }
    // Also runs when an assertion in SetUp fails, so it must cope with a partly built fixture.
    // Room_Current is cleared before the layers it leads to are freed, and the global mask and the
    // hook are put back because they outlive the fixture object.
    void TearDown() override {
        for (CInstance* i : instances_) delete i;
        Room_Current = nullptr;
        running_.ClearLayers();
        Room_FreeAll();
        Background_FreeAll();
        Sprite_FreeAll();
        Tilemap_SetGlobalMask(0x7FFFFFFF);
        Core_SetRaiseErrorHook(nullptr);
    }

    // The map back to its loaded state with these cells (row-major, missing
    // ones empty), and the tile set as loaded.
    void Reset(const std::vector<uint32_t>& cells) {
        // assign sets the size as well as the values, so the map has its eight cells again even
        // after a test cleared them. The list passed in may hold at most eight cells, because the
        // copy below writes straight into this storage. A shorter list such as {0, 2} fills row 0
        // from the left and leaves the rest empty.
        map_->cells.assign(size_t(kColumns * kRows), 0u);
        std::copy(cells.begin(), cells.end(), map_->cells.begin());
        map_->tileMask = 0x7FFFFFFF;
        map_->animationFrame = 0;
        map_->collisionMaskSprite = -1;
        map_->tileSet = 0;
        map_->x = loadedOrigin_[0];
        map_->y = loadedOrigin_[1];
        // This mask applies on top of the map's own one and is not part of the map, so a row that
        // changes it would otherwise affect the rows after it.
        Tilemap_SetGlobalMask(0x7FFFFFFF);
        CBackground* set = Background_Get(0);
        set->tileWidth = loadedSize_[0];
        set->tileHeight = loadedSize_[1];
        set->tileHorizontalSeparator = loadedSize_[2];
        set->tileVerticalSeparator = loadedSize_[3];
    }

    // An instance of a sprite at (x, y) with its box computed.
    CInstance* Make(int32_t sprite, float x, float y) {
        // The id grows with the number of instances made so far, so instances within one test
        // never share one.
        auto* i = new CInstance(x, y, 100000 + int32_t(instances_.size()), -1, false);
        instances_.push_back(i);
        i->spriteIndex = sprite;
        // Has to follow the sprite assignment, since the box is derived from the sprite. A caller
        // that changes the scale afterwards must compute it again.
        i->ComputeBoundingBox(false);
        return i;
    }

    int32_t Id() const { return map_->id; }

    std::vector<uint8_t> file_;
    CRoom running_;
    // Points into the layers of running_ and is not owned. It dangles once ClearLayers has run.
    LayerTilemapElement* map_ = nullptr;
    int32_t loadedSize_[4] = {};  // tile width, height and separations as loaded
    float loadedOrigin_[2] = {};  // the map's position as loaded
    // Owned by the fixture and deleted in TearDown, so tests can drop the pointer that Make
    // returns.
    std::vector<CInstance*> instances_;
};

// Flag bits that are combined with the tile index in a cell. Tile 1 is "##.." in every row: 1 | M
// shows it as "..##", 1 | F looks the same as before, 1 | R puts the solid half on top, and 1 | R
// | M puts it at the bottom.
constexpr uint32_t M = TILE_MIRROR, F = TILE_FLIP, R = TILE_ROTATE;

TEST_F(TileMapCollision, ShapesPointsAndSegmentsAgainstTheCells) {
    const int32_t id = Id();
    // Per pixel, the samples stop before the rounded-up far edge. From 100 to 103 they are 100,
    // 101 and 102, which miss the solid column of tile 3 at 103; ending at 103.01 rounds up to 104
    // and includes it.
    auto rect = [id](float x1, float y1, float x2, float y2, bool precise) {
        return Tilemap_CollisionRect(x1, y1, x2, y2, id, nullptr, precise, false);
    };
    // The ellipse is tested as a shape even for whole tiles. The box 90,40 to 100.5,50.5 has its
    // centre at 95.25,45.25 and radius 5.25, while the tile corner at 100,50 is about 6.7 away: a
    // miss. For 90,40 to 102,52 the radius is 6 and the corner is about 5.7 from the centre: a
    // hit.
    auto ellipse = [id](float x1, float y1, float x2, float y2, bool precise) {
        return Tilemap_CollisionRect(x1, y1, x2, y2, id, nullptr, precise, true);
    };
    // The segment has to meet the tile, not just share its columns. From 98,40 to 110,58 it climbs
    // 1.5 in y per step in x, so it leaves column 0 at 104,49, still above the tile's top edge at
    // 50.
    auto line = [id](float x1, float y1, float x2, float y2, bool precise) {
        return Tilemap_CollisionLine(x1, y1, x2, y2, id, nullptr, precise);
    };
    // Takes no precise flag: the kind of the collision sprite decides. At x 101.5 over tile 1 the
    // image texel is 4 + 1.5 = 5.5, which rounds to the even 6 and is empty; 100.5 gives 4.5,
    // which rounds to 4 and is solid.
    auto point = [id](float x, float y) { return Tilemap_PointPlace(x, y, id, nullptr); };
    // Plain pointers for the prepare steps to capture. They stay valid through the whole table
    // because Reset changes the same map and tile set in place.
    LayerTilemapElement* map = map_;
    CBackground* set = Background_Get(0);
    struct Case {
        const char* what;
        std::vector<uint32_t> cells;  // row 0 then row 1
        // May be null. It runs after Reset, so it describes just the difference from the loaded
        // state.
        std::function<void()> prepare;
        std::function<bool()> query;
        bool expected;
    };
    // Many rows come in pairs that differ in one value, so a failure points at one rule. Frame 1.9
    // truncates to 1 and finds tile 2 empty, while 0.9 truncates to 0 and hits. Shifting the map
    // by half a pixel moves its bottom edge to 58.5, so a line at y 59 misses. The corners at 3e9
    // lie beyond the range of a 32-bit integer, yet the rectangle must still hit.
    const Case cases[] = {
        // Whole tiles and per pixel; column 0 spans x 100..104, row 0 y 50..54.
        {"whole tile: any overlap of a solid-left tile's empty half", {1}, nullptr,
         [&] { return rect(102.5f, 51, 103.5f, 52, false); }, true},
        {"per pixel: the empty right half", {1}, nullptr, [&] { return rect(102.5f, 51, 103.5f, 52, true); }, false},
        {"per pixel: the solid left half", {1}, nullptr, [&] { return rect(101, 51, 101.5f, 52, true); }, true},
        {"rectangle kind sprite: whole tile even when precise", {1}, [&] { map->collisionMaskSprite = kWholeTileSprite; },
         [&] { return rect(102.5f, 51, 103.5f, 52, true); }, true},
        {"corners in any order", {1}, nullptr, [&] { return rect(101.5f, 52, 101, 51, true); }, true},
        // A mirrored tile shows its solid left half on its right.
        {"mirrored: right half solid", {1 | M}, nullptr, [&] { return rect(102.5f, 51, 103.5f, 52, true); }, true},
        {"mirrored: left half empty", {1 | M}, nullptr, [&] { return rect(100, 50, 102, 54, true); }, false},
        {"flipped: halves unchanged", {1 | F}, nullptr, [&] { return rect(100, 50, 102, 54, true); }, true},
        {"turned: the solid half on top", {1 | R}, nullptr, [&] { return rect(100, 50, 104, 51.5f, true); }, true},
        {"turned: the bottom empty", {1 | R}, nullptr, [&] { return rect(100, 52, 104, 54, true); }, false},
        {"turned and mirrored: the bottom solid", {1 | R | M}, nullptr, [&] { return rect(100, 52.5f, 104, 54, true); }, true},
        // The masks of the map and the global mask.
        {"map mask without the index bits empties the map", {2, 2, 2, 2, 2, 2, 2, 2},
         [&] { map->tileMask = 0x7FFFFFFF & ~TILE_INDEX_MASK; }, [&] { return rect(90, 40, 130, 70, false); }, false},
        {"map mask without bit 28 ignores mirroring", {1 | M}, [&] { map->tileMask = 0x7FFFFFFF & ~M; },
         [&] { return rect(100, 50, 102, 54, true); }, true},
        {"global mask without the index bits", {2}, [] { Tilemap_SetGlobalMask(~TILE_INDEX_MASK); },
         [&] { return rect(100, 50, 104, 54, false); }, false},
        // The tile-frame table at the truncated animation frame.
        {"a tile empty at frame 1 never collides", {2}, [&] { map->animationFrame = 1.9f; },
         [&] { return rect(100, 50, 104, 54, false); }, false},
        {"the same tile at frame 0.9", {2}, [&] { map->animationFrame = 0.9f; },
         [&] { return rect(100, 50, 104, 54, false); }, true},
        // Cells and tile sets the data gets wrong are empty.
        {"an index past the tile-frame table", {9}, nullptr, [&] { return rect(100, 50, 104, 54, false); }, false},
        {"the largest index", {TILE_INDEX_MASK}, nullptr, [&] { return point(101, 51); }, false},
        {"a frame past the frames per tile", {2}, [&] { map->animationFrame = 2; },
         [&] { return rect(100, 50, 104, 54, false); }, false},
        {"a frame of NaN", {2}, [&] { map->animationFrame = std::nanf(""); }, [&] { return point(101, 51); }, false},
        {"a tile set of width 0", {2}, [&] { set->tileWidth = 0; }, [&] { return point(101, 51); }, false},
        {"a tile set of height 0", {2}, [&] { set->tileHeight = 0; }, [&] { return rect(90, 40, 130, 70, false); }, false},
        {"tile width plus separation 0", {2}, [&] { set->tileHorizontalSeparator = -4; },
         [&] { return rect(100, 50, 104, 54, true); }, false},
        {"a collision image narrower than a tile", {2}, [&] { set->tileHorizontalSeparator = 16; },
         [&] { return line(100, 50, 110, 54, false); }, false},
        {"a collision sprite without masks", {2}, [&] { map->collisionMaskSprite = kMasklessSprite; },
         [&] { return point(101, 51); }, false},
        {"a collision sprite that does not exist", {2}, [&] { map->collisionMaskSprite = 40; },
         [&] { return point(101, 51); }, false},
        // Cell ranges: edges, and shapes off the map.
        {"right edge on a column boundary, whole tiles", {0, 2}, nullptr, [&] { return rect(101, 51, 104, 53, false); }, true},
        {"right edge on a column boundary, per pixel", {0, 2}, nullptr, [&] { return rect(101, 51, 104, 53, true); }, false},
        {"left of the map by less than a tile", {2}, nullptr, [&] { return rect(97, 51, 99.5f, 53, false); }, false},
        {"above the map by less than a tile", {2}, nullptr, [&] { return line(100, 47, 103, 49, false); }, false},
        {"far from the room", {2, 2, 2, 2, 2, 2, 2, 2}, nullptr, [&] { return rect(-3e9f, -3e9f, 3e9f, 3e9f, true); }, true},
        // The far edge: rectangle samples stop before ceil(edge); an ellipse
        // sample on its far bound counts.
        {"rectangle ending at 103 misses the last column", {3}, nullptr, [&] { return rect(100, 50, 103, 54, true); }, false},
        {"rectangle ending past 103 reaches it", {3}, nullptr, [&] { return rect(100, 50, 103.01f, 54, true); }, true},
        {"ellipse whose far bound is the sample 103.5", {3}, nullptr, [&] { return ellipse(95.5f, 50.5f, 103.5f, 52.5f, true); }, true},
        {"ellipse ending just before it", {3}, nullptr, [&] { return ellipse(95.5f, 50.5f, 103.4f, 52.5f, true); }, false},
        {"ellipse whose box only touches the tile corner", {2}, nullptr, [&] { return ellipse(90, 40, 100.5f, 50.5f, false); }, false},
        {"ellipse over the tile, whole tiles", {2}, nullptr, [&] { return ellipse(90, 40, 102, 52, false); }, true},
        {"ellipse given right to left", {2}, nullptr, [&] { return ellipse(102, 52, 90, 40, false); }, true},
        // Segments: whole tiles, and the texel walk of the clipped segment.
        {"segment through the empty half, whole tiles", {1}, nullptr, [&] { return line(103, 50, 103, 54, false); }, true},
        {"segment through the empty half, per pixel", {1}, nullptr, [&] { return line(103, 50, 103, 54, true); }, false},
        {"segment from the right into the solid half", {1, 0}, nullptr, [&] { return line(107, 52, 101, 52, true); }, true},
        {"steep segment through the solid half", {1}, nullptr, [&] { return line(101.2f, 45, 101.8f, 60, true); }, true},
        {"segment passing above the tile within its columns", {2}, nullptr, [&] { return line(98, 40, 110, 58, true); }, false},
        {"zero-length segment on a solid texel", {1}, nullptr, [&] { return line(101, 51, 101, 51, true); }, true},
        {"zero-length segment on an empty texel", {1}, nullptr, [&] { return line(102, 51, 102, 51, true); }, false},
        {"zero-length segment on the tile's far corner", {2}, nullptr, [&] { return line(104, 54, 104, 54, false); }, false},
        // A fractional origin puts every tile edge between whole steps.
        {"flat segment over a half-offset map, whole tiles", {2}, [&] { map->x += 0.5f; map->y += 0.5f; },
         [&] { return line(90, 52, 130, 52, false); }, true},
        {"steep segment over a half-offset map, whole tiles", {2}, [&] { map->x += 0.5f; map->y += 0.5f; },
         [&] { return line(102, 40, 102, 70, false); }, true},
        {"segment below a half-offset map", {2}, [&] { map->x += 0.5f; map->y += 0.5f; },
         [&] { return line(90, 59, 130, 59, false); }, false},
        // Points: the texel is rounded (ties to even) and clamped.
        {"point over a solid texel", {1}, nullptr, [&] { return point(100.5f, 51); }, true},
        {"point at texel 5.5, rounded to the empty 6", {1}, nullptr, [&] { return point(101.5f, 51); }, false},
        {"point on a mirrored tile's right half", {1 | M}, nullptr, [&] { return point(103, 51); }, true},
        {"point clamped into a mirrored tile's last texel", {1 | M}, nullptr, [&] { return point(100.2f, 51); }, false},
        {"point on the empty half: per pixel whenever the sprite is", {1}, nullptr, [&] { return point(103, 51); }, false},
        {"the same with a rectangle-kind sprite", {1}, [&] { map->collisionMaskSprite = kWholeTileSprite; },
         [&] { return point(103, 51); }, true},
        {"point at fx = width finds no cell", {2, 2, 2, 2}, nullptr, [&] { return point(116, 51); }, false},
        {"point just inside the last column", {2, 2, 2, 2}, nullptr, [&] { return point(115.9f, 51); }, true},
        {"point above the map", {2}, nullptr, [&] { return point(101, 49.9f); }, false},
        {"point of NaN", {2}, nullptr, [&] { return point(std::nanf(""), 51); }, false},
    };
    for (const Case& c : cases) {
        // The order matters: Reset first, or the changes of the previous row would leak in, then
        // the row's own changes, then the query.
        Reset(c.cells);
        if (c.prepare) c.prepare();
        EXPECT_EQ(c.query(), c.expected) << c.what;
    }
    // Checked once for the whole table: bad cells, a zero tile size or a collision sprite that
    // does not exist count as empty and must not raise an error.
    EXPECT_TRUE(g_raised.empty());
}

// The map starts full of solid tiles, so the first two misses can come only from the unknown id
// and from the removal flag, not from the position.
TEST_F(TileMapCollision, ElementsThatAreNotUsableTileMapsGiveNoHitSilently) {
    Reset({2, 2, 2, 2, 2, 2, 2, 2});
    EXPECT_FALSE(Tilemap_PointPlace(101, 51, Id() + 1000, nullptr));
    map_->kind |= LAYER_ELEMENT_PENDING_REMOVAL;
    EXPECT_FALSE(Tilemap_PointPlace(101, 51, Id(), nullptr));
    // Reset does not touch the kind, so the flag is removed by hand. Left in place, it alone would
    // explain the misses that follow.
    map_->kind = LAYER_ELEMENT_TILEMAP;
    map_->cells.clear();
    EXPECT_FALSE(Tilemap_CollisionRect(90, 40, 130, 70, Id(), nullptr, false, false));
    Room_Current = nullptr;
    EXPECT_FALSE(Tilemap_CollisionLine(90, 40, 130, 70, Id(), nullptr, false));
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(TileMapCollision, AHitAddsTheMapToTheListOnce) {
    Reset({2, 2, 2, 2, 2, 2, 2, 2});
    CDS_List list;
    // An unrelated value placed first shows that a hit appends to the list and does not clear it.
    RValue other = RValue_MakeReal(7);
    list.Add(&other);
    EXPECT_TRUE(Tilemap_CollisionRect(90, 40, 130, 70, Id(), &list, false, false));
    // The same map is hit five times through four functions with one list, so a second entry for
    // it would show up in the size check below.
    EXPECT_TRUE(Tilemap_CollisionRect(90, 40, 130, 70, Id(), &list, true, true));
    EXPECT_TRUE(Tilemap_CollisionLine(90, 40, 130, 70, Id(), &list, true));
    EXPECT_TRUE(Tilemap_PointPlace(101, 51, Id(), &list));
    EXPECT_TRUE(Tilemap_InstancePlace(Make(kSquareSprite, 0, 0), 101, 51, Id(), &list, true));
    // A miss with a list passed in must leave the list as it was.
    EXPECT_FALSE(Tilemap_PointPlace(0, 0, Id(), &list));
    // Two entries: the 7 from the start and a single reference to the map at index 1.
    ASSERT_EQ(list.Size(), 2);
    const RValue* entry = list.GetItem(1);
    ASSERT_EQ(RValue_Kind(entry), VALUE_REF);
    EXPECT_EQ(RValue_RefType(entry), REF_TILEMAP);
    EXPECT_EQ(RValue_RefIndex(entry), Id());
}

TEST_F(TileMapCollision, AMissingTileSetIsReportedByEachTest) {
    Reset({2, 2, 2, 2, 2, 2, 2, 2});
    // The data holds just tile set 0, so the lookup of 5 fails. Unlike the broken tile sets in the
    // case table, this one is reported.
    map_->tileSet = 5;
    CInstance* probe = Make(kSquareSprite, 10, 20);
    EXPECT_FALSE(Tilemap_CollisionRect(90, 40, 130, 70, Id(), nullptr, false, false));
    EXPECT_FALSE(Tilemap_CollisionRect(90, 40, 130, 70, Id(), nullptr, false, true));
    EXPECT_FALSE(Tilemap_CollisionLine(90, 40, 130, 70, Id(), nullptr, false));
    EXPECT_FALSE(Tilemap_PointPlace(101, 51, Id(), nullptr));
    EXPECT_FALSE(Tilemap_InstancePlace(probe, 101, 51, Id(), nullptr, true));
    // One text per call, in call order. The rectangle text appears twice because the ellipse goes
    // through the same function.
    EXPECT_EQ(g_raised, (std::vector<std::string>{"Tilemap_CollisionRect() - could not find tileset for this map",
                                                  "Tilemap_CollisionRect() - could not find tileset for this map",
                                                  "Tilemap_CollisionLine() - could not find tileset for this map",
                                                  "Tilemap_PointPlace() - could not find tileset for this map",
                                                  "Tilemap_InstancePlace() - could not find tileset for this map"}));
    // The probe must also be back in place when the query ends early with an error. The bottom is
    // 20 + 4 = 24, since the instance's box ends at the far edge of its last pixel row.
    EXPECT_EQ(probe->x, 10);
    EXPECT_EQ(probe->y, 20);
    EXPECT_EQ(probe->bboxLeft, 10);
    EXPECT_EQ(probe->bboxBottom, 24);
}

TEST_F(TileMapCollision, PlacingAnInstanceProbesAndPutsItBack) {
    struct Case {
        const char* what;
        std::vector<uint32_t> cells;
        int32_t sprite;
        float x, y;
        bool precise;
        bool expected;
    };
    // The square is 4 wide, so at x 98 its right edge is at 102. The mirrored tile 1 is empty from
    // 100 to 102: a hit for whole tiles, none per pixel. At 98.6 the edge is at 102.6 and reaches
    // the solid half. At x 95.5 the edge is at 99.5, left of the map, and must not be taken for
    // column 0.
    const Case cases[] = {
        {"over a solid tile", {0, 2}, kSquareSprite, 104, 50, false, true},
        {"touching the map's top edge", {2}, kSquareSprite, 100, 46, false, false},
        {"less than half a pixel into the tile", {2}, kSquareSprite, 100, 46.4f, false, false},
        {"left of the map by less than a tile", {2}, kSquareSprite, 95.5f, 50, false, false},
        {"into a mirrored tile's empty half, whole tiles", {1 | M}, kSquareSprite, 98, 50, false, true},
        {"into a mirrored tile's empty half, per pixel", {1 | M}, kSquareSprite, 98, 50, true, false},
        {"reaching the mirrored tile's solid half", {1 | M}, kSquareSprite, 98.6f, 50, true, true},
        {"a mask sprite without masks", {2, 2, 2, 2}, kMasklessSprite, 101, 51, false, false},
        {"a mask sprite that does not exist", {2, 2, 2, 2}, 40, 101, 51, false, false},
        {"a tile empty in the table", {9, 9, 9, 9}, kSquareSprite, 101, 51, true, false},
    };
    for (const Case& c : cases) {
        Reset(c.cells);
        // The instance starts at 10,20, well away from the map, so a hit can come only from the
        // position passed to the query.
        CInstance* self = Make(c.sprite, 10, 20);
        // Recorded before the query instead of written as fixed numbers, because the rows use
        // different sprites, among them one without masks and one that does not exist.
        const float box[4] = {self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom};
        EXPECT_EQ(Tilemap_InstancePlace(self, c.x, c.y, Id(), nullptr, c.precise), c.expected) << c.what;
        EXPECT_EQ(self->x, 10) << c.what;
        EXPECT_EQ(self->y, 20) << c.what;
        const float after[4] = {self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom};
        // Copied into vectors because comparing the arrays themselves would compare their
        // addresses. The comparison is exact, so the box has to come back without any rounding
        // drift.
        EXPECT_EQ(std::vector<float>(after, after + 4), std::vector<float>(box, box + 4)) << c.what;
    }
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(TileMapCollision, AnInstanceFarLargerThanTheMapVisitsOnlyItsCells) {
    // An instance box far larger than the map visits only the map's cells.
    Reset({0, 0, 0, 0, 0, 0, 0, 3});
    CInstance* self = Make(kSquareSprite, 0, 0);
    // The square becomes 4e8 pixels wide and high, about 1e8 tiles along each axis. Visiting every
    // cell under that box would not finish in practical time, so the range has to be limited to
    // the map.
    self->imageXScale = self->imageYScale = 1e8f;
    // Make computed the box at scale 1, so it must be computed again for the new scale to count.
    self->ComputeBoundingBox(false);
    EXPECT_TRUE(Tilemap_InstancePlace(self, -1e8f, -1e8f, Id(), nullptr, true));
    EXPECT_EQ(self->x, 0);
}

}  // namespace

}  // namespace tilemap_collision_tests
