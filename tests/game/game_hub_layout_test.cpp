// The hub's layout on the file the build writes, read back by the runner's
// own readers, against the shared table of its fixed points
// (hub_layout.h): the spawns and the tutorial's goals stand in free cells on
// ground; the tutorial's grid (a cell blocked by any "Tiles_hub" tile,
// diagonal moves allowed, searched here as the tutorial searches it) joins
// every spawn to every goal; the keeper reaches every goal from the new
// game's spawn on foot, jumping, dropping and riding the lift; the rocky
// path rises at most three rows a step; the slime's surface is unbroken
// between its turn points; the lift's stops sit on the floors they join
// above a free shaft; the extra collision layer holds only cells the
// terrain lacks and none on a spawn, goal or route.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/game_manifest.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "tests/app/app_test_util.h"
#include "tests/game/hub_layout.h"

namespace game_hub_layout_test {

using namespace hub_layout;

struct Cell {
    int32_t column, row;
    bool operator<(const Cell& o) const { return column != o.column ? column < o.column : row < o.row; }
    bool operator==(const Cell& o) const { return column == o.column && row == o.row; }
};

Cell CellOf(int32_t x, int32_t y) { return {x / kCell, y / kCell}; }

std::string Text(const Cell& c) { return "(" + std::to_string(c.column) + ", " + std::to_string(c.row) + ")"; }

// A tile layer's cells, column-major lookups with everything outside free.
struct Grid {
    std::vector<uint32_t> cells;
    bool Solid(int32_t column, int32_t row) const {
        if (column < 0 || row < 0 || column >= kColumns || row >= kRows) return false;
        return cells[size_t(row) * kColumns + column] != 0;
    }
    bool Solid(const Cell& c) const { return Solid(c.column, c.row); }
    int32_t Count() const {
        int32_t n = 0;
        for (uint32_t c : cells) n += c != 0;
        return n;
    }
};

class GameHubLayout : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        HarnessOptions options;
        options.gameDataPath = GAME_DATA_FILE;
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        room_ = Room_GetAsset(game::rm_lighthouse);
        ASSERT_NE(room_, nullptr);
        ASSERT_EQ(room_->width, kWidth);
        ASSERT_EQ(room_->height, kHeight);
        ASSERT_TRUE(ReadLayer("Tiles_hub", &terrain_));
        ASSERT_TRUE(ReadLayer("Tiles_hub_col", &extra_));
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        AppTest::TearDown();
    }

    bool ReadLayer(const char* name, Grid* grid) {
        const RoomLayer* layer = room_->FindLayerByName(name);
        if (!layer || layer->elementCount != 1 || layer->first->Kind() != LAYER_ELEMENT_TILEMAP) {
            ADD_FAILURE() << name << " is not one tile map";
            return false;
        }
        const auto* map = static_cast<const LayerTilemapElement*>(layer->first);
        EXPECT_EQ(map->tileSet, game::ts_hub) << name;
        if (map->width != kColumns || map->height != kRows) {
            ADD_FAILURE() << name << " is " << map->width << " x " << map->height;
            return false;
        }
        grid->cells.assign(size_t(kColumns) * kRows, 0);
        return Tilemap_DecodeRLE(map->coded, map->codedBytes, grid->cells.data(), kColumns * kRows) ==
               kColumns * kRows;
    }

    // What the keeper collides with: both tile layers.
    bool Blocks(int32_t column, int32_t row) const {
        return terrain_.Solid(column, row) || extra_.Solid(column, row);
    }

    // The placed instances of an object, in file order.
    std::vector<const RoomInstanceRecord*> Placed(int32_t object) const {
        std::vector<const RoomInstanceRecord*> found;
        for (const RoomInstanceRecord& r : *room_->instanceRecords) {
            if (r.objectIndex == object) found.push_back(&r);
        }
        return found;
    }

    // The first solid cell of a column at or below row, or kRows.
    int32_t GroundBelow(int32_t column, int32_t row) const {
        while (row < kRows && !Blocks(column, row)) ++row;
        return row;
    }

    // The tutorial's search on its grid: 16-pixel cells, a cell blocked by
    // any terrain tile, the eight neighbours, a diagonal only where both
    // cells beside it are free. The route's cells from start to goal, or
    // empty when none.
    std::vector<Cell> Route(Cell from, Cell to) const {
        if (terrain_.Solid(from) || terrain_.Solid(to)) return {};
        std::map<Cell, Cell> cameFrom{{from, from}};
        std::deque<Cell> open{from};
        while (!open.empty()) {
            const Cell at = open.front();
            open.pop_front();
            if (at == to) break;
            for (int32_t dx = -1; dx <= 1; ++dx) {
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    const Cell next{at.column + dx, at.row + dy};
                    if ((dx == 0 && dy == 0) || next.column < 0 || next.row < 0 || next.column >= kColumns ||
                        next.row >= kRows || terrain_.Solid(next) || cameFrom.count(next)) {
                        continue;
                    }
                    if (dx != 0 && dy != 0 &&
                        (terrain_.Solid(at.column + dx, at.row) || terrain_.Solid(at.column, at.row + dy))) {
                        continue;
                    }
                    cameFrom[next] = at;
                    open.push_back(next);
                }
            }
        }
        if (!cameFrom.count(to)) return {};
        std::vector<Cell> route{to};
        while (!(route.back() == from)) route.push_back(cameFrom[route.back()]);
        return {route.rbegin(), route.rend()};
    }

    RunnerHarness harness_;
    CRoom* room_ = nullptr;
    Grid terrain_, extra_;
};

// Each spawn and goal lies in a free cell with ground under it: the keeper
// at a spawn fits in free cells and drops at most 17 pixels (the cave's
// spawn onto the pier); a goal floats at most three cells above ground.
TEST_F(GameHubLayout, SpawnsAndGoalsAreFreeCellsStandingOnGround) {
    struct Case {
        Point at;
        int32_t maxDrop;  // pixels from the point down to the ground's top
        bool keeper;      // the keeper's body stands there
    };
    std::vector<Case> cases;
    for (const Point& p : kSpawns) cases.push_back({p, 17, true});
    for (const Point& p : kGoals) cases.push_back({p, 3 * kCell, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.y));
        const Cell cell = CellOf(c.at.x, c.at.y - 1);
        EXPECT_FALSE(Blocks(cell.column, cell.row)) << Text(cell);
        EXPECT_FALSE(terrain_.Solid(CellOf(c.at.x, c.at.y - kRouteLift)));
        const int32_t ground = GroundBelow(cell.column, cell.row);
        ASSERT_LT(ground, kRows) << "nothing below";
        EXPECT_LE(ground * kCell - c.at.y, c.maxDrop);
        EXPECT_GE(ground * kCell, c.at.y);
        if (!c.keeper) continue;
        for (int32_t x : {c.at.x - kKeeperHalfWidth, c.at.x, c.at.x + kKeeperHalfWidth - 1}) {
            for (int32_t y = c.at.y - kKeeperHeight; y < c.at.y; y += kCell / 2) {
                EXPECT_FALSE(Blocks(x / kCell, y / kCell)) << "the keeper's body at " << x << ", " << y;
            }
        }
    }
}

// The tutorial's grid joins each spawn (searched from 16 pixels above the
// keeper) to each goal, and no cell of the extra collision layer lies on a
// route, a spawn or a goal.
TEST_F(GameHubLayout, TheTutorialsGridJoinsEverySpawnToEveryGoalClearOfTheExtraCollision) {
    std::set<Cell> used;
    for (const Point& spawn : kSpawns) {
        for (const Point& goal : kGoals) {
            const Cell from = CellOf(spawn.x, spawn.y - kRouteLift), to = CellOf(goal.x, goal.y);
            const std::vector<Cell> route = Route(from, to);
            EXPECT_FALSE(route.empty()) << "no route from " << Text(from) << " to " << Text(to);
            used.insert(route.begin(), route.end());
        }
        used.insert(CellOf(spawn.x, spawn.y - 1));
    }
    for (const Point& goal : kGoals) used.insert(CellOf(goal.x, goal.y));
    for (const Cell& c : used) EXPECT_FALSE(extra_.Solid(c)) << Text(c);
}

// On foot, without flight: from the new game's spawn the keeper walks,
// jumps (at most its jump height, with headroom), drops off edges and
// rides the lift, and so reaches the ground under every goal and every
// other spawn.
TEST_F(GameHubLayout, TheKeeperReachesEveryGoalFromTheNewGameWithoutFlight) {
    // Standing spots: the cell of the keeper's feet free, the one above it
    // free (the keeper is 28 pixels tall), ground right under it.
    const auto standing = [&](int32_t column, int32_t row) {
        return row > 0 && row + 1 < kRows && !Blocks(column, row) && !Blocks(column, row - 1) &&
               Blocks(column, row + 1);
    };
    // Falling down a column from a free cell: where the keeper lands.
    const auto land = [&](int32_t column, int32_t row) { return Cell{column, GroundBelow(column, row) - 1}; };
    const int32_t jumpRows = kJumpHeight / kCell;
    const int32_t shaftColumn = kLiftX / kCell;
    const Cell liftBottom{shaftColumn, kShoreRow - 1}, liftTop{shaftColumn, kGalleryRow - 1};

    const Cell start = land(kSpawnNewGame.x / kCell, (kSpawnNewGame.y - 1) / kCell);
    ASSERT_TRUE(standing(start.column, start.row)) << Text(start);
    std::set<Cell> reached{start};
    std::deque<Cell> open{start};
    const auto reach = [&](Cell c) {
        if (reached.insert(c).second) open.push_back(c);
    };
    while (!open.empty()) {
        const Cell at = open.front();
        open.pop_front();
        // The lift carries the keeper between its stops; at the top its
        // platform is the floor, from which the gallery is a step aside.
        if (at == liftBottom) reach(liftTop);
        if (at == liftTop) {
            reach(liftBottom);
            for (int32_t column = kShaftLeftX / kCell - 1; column <= kShaftRightX / kCell; ++column) {
                if (standing(column, at.row)) reach({column, at.row});
            }
        }
        for (int32_t dx : {-1, 1}) {
            const int32_t column = at.column + dx;
            if (column < 0 || column >= kColumns) continue;
            // A step aside, dropping when there is no ground.
            if (!Blocks(column, at.row) && !Blocks(column, at.row - 1)) reach(land(column, at.row));
            // A jump: straight up by rise rows with headroom, then aside.
            for (int32_t rise = 1; rise <= jumpRows; ++rise) {
                if (Blocks(at.column, at.row - 1 - rise)) break;
                const int32_t row = at.row - rise;
                if (!Blocks(column, row) && !Blocks(column, row - 1)) reach(land(column, row));
            }
        }
    }
    std::vector<Point> targets(std::begin(kGoals), std::end(kGoals));
    targets.insert(targets.end(), std::begin(kSpawns), std::end(kSpawns));
    for (const Point& p : targets) {
        const Cell ground = land(p.x / kCell, (p.y - 1) / kCell);
        EXPECT_TRUE(reached.count(ground)) << p.x << ", " << p.y << " (ground cell " << Text(ground) << ")";
    }
    EXPECT_TRUE(reached.count(liftBottom));
}

// The floors the layout is drawn to: the shore's surface with three free
// rows over it, the rocky path rising at most three rows a step to the
// pier, the pier with a free row above and open sea below, the gallery.
TEST_F(GameHubLayout, TheShoreThePathAndThePierRiseByStepsOfAtMostThreeRows) {
    // The surface of a column below the overhang: its first solid cell.
    const auto surface = [&](int32_t column) { return GroundBelow(column, kGalleryRow + 20); };
    for (int32_t column = 0; column < kShoreEndX / kCell; ++column) {
        ASSERT_EQ(surface(column), kShoreRow) << column;
    }
    int32_t before = kShoreRow;
    for (int32_t column = kPathStartX / kCell; column <= kPathEndX / kCell; ++column) {
        const int32_t row = surface(column);
        EXPECT_LE(row, before) << "the path falls at column " << column;
        EXPECT_LE(before - row, kPathMaxRise) << "at column " << column;
        before = row;
    }
    EXPECT_EQ(before, kPierRow);
    for (int32_t column = kPierStartX / kCell; column < kColumns; ++column) {
        EXPECT_TRUE(terrain_.Solid(column, kPierRow)) << column;
        EXPECT_FALSE(Blocks(column, kPierRow - 1)) << column;
        for (int32_t row = kPierRow + 1; row < kRows; ++row) EXPECT_FALSE(Blocks(column, row)) << column;
    }
    for (int32_t column = 0; column < kColumns; ++column) {
        const bool gallery = column >= kGalleryLeftX / kCell && column < kGalleryRightX / kCell;
        EXPECT_EQ(terrain_.Solid(column, kGalleryRow), gallery) << column;
    }
}

// The slime crawls the surface from x 1 to 2150: every column between has
// ground with a free cell over it, and where two neighbouring columns'
// surfaces differ the higher one is solid down to the lower (a wall to
// climb, no gap to fall through).
TEST_F(GameHubLayout, TheSlimesSurfaceIsUnbrokenBetweenItsTurnPoints) {
    const auto surface = [&](int32_t column) { return GroundBelow(column, kGalleryRow + 20); };
    ASSERT_EQ(GroundBelow(kSlime.x / kCell, (kSlime.y - 1) / kCell) * kCell, kSlime.y);
    for (int32_t column = kSlimeMinX / kCell; column <= kSlimeMaxX / kCell; ++column) {
        const int32_t row = surface(column);
        ASSERT_LT(row, kRows) << column;
        EXPECT_FALSE(terrain_.Solid(column, row - 1)) << column;
        if (column == kSlimeMaxX / kCell) break;
        const int32_t next = surface(column + 1);
        const int32_t high = row < next ? column : column + 1;
        for (int32_t r = std::min(row, next); r <= std::max(row, next); ++r) {
            EXPECT_TRUE(terrain_.Solid(high, r)) << "a gap between columns " << column << " and " << column + 1;
        }
    }
}

// The lift's stops sit on the rows they join (the shore and the gallery)
// at the shaft, which is free between them; the placed stops, lift and
// other fixed instances are where the table has them.
TEST_F(GameHubLayout, TheLiftsStopsSitOnTheirFloorsOverAFreeShaft) {
    EXPECT_EQ(kAnchorBottomY, kShoreRow * kCell);
    EXPECT_EQ(kAnchorTopY, kGalleryRow * kCell);
    for (int32_t column = kShaftLeftX / kCell; column < kShaftRightX / kCell; ++column) {
        EXPECT_TRUE(terrain_.Solid(column, kShoreRow)) << column;
        for (int32_t row = kGalleryRow; row < kShoreRow; ++row) EXPECT_FALSE(Blocks(column, row)) << column;
    }
    // The gallery starts where the shaft ends.
    EXPECT_TRUE(terrain_.Solid(kShaftRightX / kCell, kGalleryRow));

    struct Place {
        int32_t object;
        Point at;
    };
    const Place places[] = {{game::obj_anchor_bottom, {kLiftX, kAnchorBottomY}},
                            {game::obj_anchor_top, {kLiftX, kAnchorTopY}},
                            {game::obj_elevator, {kLiftX, kAnchorBottomY}},
                            {game::obj_player, kSpawnNewGame},
                            {game::obj_slime, kSlime},
                            {game::obj_shop, kWell},
                            {game::obj_upgrade_tree, kSkillTree},
                            {game::obj_hole_relic, kHoleRelic},
                            {game::obj_biome_select_menu, kBiomeSelect}};
    for (const Place& p : places) {
        const std::vector<const RoomInstanceRecord*> found = Placed(p.object);
        ASSERT_EQ(found.size(), 1u) << p.object;
        EXPECT_EQ(found[0]->x, p.at.x) << p.object;
        EXPECT_EQ(found[0]->y, p.at.y) << p.object;
    }
}

// The extra collision layer holds only collision the terrain does not
// draw: no cell of it is also a terrain cell, and it is not empty. The
// ropes hang right under rock of the overhang.
TEST_F(GameHubLayout, TheExtraCollisionIsOnlyWhatTheTerrainLacksAndTheRopesHangFromRock) {
    EXPECT_GT(extra_.Count(), 0);
    for (int32_t row = 0; row < kRows; ++row) {
        for (int32_t column = 0; column < kColumns; ++column) {
            EXPECT_FALSE(terrain_.Solid(column, row) && extra_.Solid(column, row)) << Text({column, row});
        }
    }
    const std::vector<const RoomInstanceRecord*> ropes = Placed(game::obj_rope_shader);
    EXPECT_EQ(ropes.size(), 33u);
    for (const RoomInstanceRecord* r : ropes) {
        SCOPED_TRACE(std::to_string(r->x) + ", " + std::to_string(r->y));
        EXPECT_GE(r->x, kRopeLeftX);
        EXPECT_LE(r->x, kRopeRightX);
        EXPECT_GE(r->y, kRopeTopMinY);
        EXPECT_LE(r->y, kRopeTopMaxY);
        EXPECT_TRUE(terrain_.Solid(r->x / kCell, r->y / kCell - 1));
        EXPECT_FALSE(terrain_.Solid(r->x / kCell, r->y / kCell));
    }
}

}  // namespace game_hub_layout_test
