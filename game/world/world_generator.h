// The cave generator's fixed numbers, shared by its events, its tests and
// its benchmark.
#pragma once

#include <cstdint>

#include "game/game_manifest.h"
#include "runner/vm/authoring.h"

namespace game {

// Steps of the opening pause, and of the closing pause before the portal.
constexpr int32_t kOpeningPauseSteps = 60;
constexpr int32_t kLeaveDelaySteps = 5;
// Open rows at the top of the world grid.
constexpr int32_t kSurfaceMargin = 6;
// Rows one step works through in the three heavy passes: large-hall
// smoothing (low rows), scaling up and rock detail (world rows).
constexpr int32_t kLowBandRows = 150;
constexpr int32_t kScaleBandRows = 250;
constexpr int32_t kDetailBandRows = 200;
// The portal sound's priority, and the transition's length in steps.
constexpr int32_t kPortalSoundPriority = 10;
constexpr int32_t kPortalSteps = 200;
// The loading screen: white, and the text's place below the centre.
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kLoadingTextBelow = 70;
inline constexpr const char* kLoadingText = game::Drawn("ЗАГРУЗКА");

// One band of the cellular rule on grid handles: for rows first to end - 1
// and columns 1 to width - 2, n = the sum of the eight cells of snapshot
// around the cell; n > 4 makes the live cell rock (1), n < 4 open (0), n = 4
// keeps it. Rows outside the grid count as open.
void SmoothBand(int32_t live, int32_t snapshot, int32_t width, int32_t height, int32_t first, int32_t end);

// The ore clusters and the shards the deposits stage asks for in a biome
// record: round(r1_clusters * (1 + mult / 100)) with the generation bonus of
// the record's r1_type (none without one), and round(r2_count * (1 +
// mult_gen_shards / 100)).
double WantedOreClusters(vnl::Frame& f, const vnl::Value& biome);
double WantedShards(vnl::Frame& f, const vnl::Value& biome);

}  // namespace game
