// The hub's fixed points and the layout that meets them, as the hub's tests
// hold them: the keeper's three spawns, the tutorial's three goals, the
// lift's stops and shaft, the slime's turn points and the terrain's floor
// rows. The room file (assets/rooms/rm_lighthouse.json) places its
// instances and draws its grids to these numbers; a point moved in one and
// not the other fails a test instead of a play-through.
#pragma once

#include <cstdint>

namespace hub_layout {

// The room and its 16-pixel cells (the tutorial's grid has the same cells).
constexpr int32_t kCell = 16;
constexpr int32_t kWidth = 2560, kHeight = 1440;
constexpr int32_t kColumns = kWidth / kCell, kRows = kHeight / kCell;  // 160 x 90

struct Point {
    int32_t x, y;
};

// Where the keeper is put on entering the hub, by the room it left.
constexpr Point kSpawnFromCave{2400, 975};
constexpr Point kSpawnFromTree{1220, 1200};
constexpr Point kSpawnNewGame{1080, 600};
constexpr Point kSpawns[] = {kSpawnFromCave, kSpawnFromTree, kSpawnNewGame};

// The tutorial's goals, steps 1 to 3: the skill tree's entry, the pier's
// end, the well.
constexpr Point kGoals[] = {{1220, 1160}, {2430, 980}, {750, 1160}};

// The tutorial searches from the keeper's position this far up.
constexpr int32_t kRouteLift = 16;

// The keeper: its mask is 12 x 28 with the origin at the feet; a jump rises
// about 90 pixels (jump speed 6, gravity 0.2: 6 * 6 / (2 * 0.2)).
constexpr int32_t kKeeperHalfWidth = 6, kKeeperHeight = 28;
constexpr int32_t kJumpHeight = 90;

// Floors: the lower shore's surface (row 75) from x 0 to 1760, the tower's
// gallery (row 38) from x 944 to 1152, the pier (row 62) from x 2200 to the
// room's end with row 61 free above it.
constexpr int32_t kShoreRow = 75, kShoreEndX = 1760;
constexpr int32_t kGalleryRow = 38, kGalleryLeftX = 944, kGalleryRightX = 1152;
constexpr int32_t kPierRow = 62, kPierStartX = 2200;
// The rising rocky path between the shore and the pier: no step higher
// than this many rows.
constexpr int32_t kPathStartX = 1760, kPathEndX = 2200, kPathMaxRise = 3;

// The lift: its shaft, free from the gallery's row down to the shore, and
// the two stops, each on the floor row it joins.
constexpr int32_t kShaftLeftX = 880, kShaftRightX = 944;
constexpr int32_t kLiftX = 912;
constexpr int32_t kAnchorBottomY = kShoreRow * kCell;   // 1200
constexpr int32_t kAnchorTopY = kGalleryRow * kCell;    // 608

// The slime crawls between these x (its own turn points) on the surface.
constexpr int32_t kSlimeMinX = 1, kSlimeMaxX = 2150;
constexpr Point kSlime{300, 1200};

// The hub's other fixed placements.
constexpr Point kWell{750, 1200};
constexpr Point kSkillTree{1220, 1200};
constexpr Point kHoleRelic{1130, 608};
constexpr Point kBiomeSelect{2460, 992};

// The ropes hang from the overhang above the shore: their tops lie in this
// band, right under a cell of rock.
constexpr int32_t kRopeLeftX = 100, kRopeRightX = 1700, kRopeTopMinY = 820, kRopeTopMaxY = 900;

}  // namespace hub_layout
