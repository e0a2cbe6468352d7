// The bands of the view that the terrain-like layers draw in, checked pixel
// by pixel against what the shaders do: a band list is right when every
// pixel whose value the layer can change lies in a band (nothing drawn is
// lost), and, for the fog of war, when no pixel lies in two bands (a second
// blend of a half-transparent layer would change it). Masks: the hub's
// gallery and shore shapes, a checkerboard, all solid, all open; views that
// reach past the map on every side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/hub/terrain_cover.h"
#include "game/view/cell_bands.h"

namespace cell_bands_test {

using game::CellMask;
using game::PixelBand;
using game::ViewPixels;

constexpr double kCell = 16;

CellMask MaskOf(const std::vector<std::string>& rows) {
    CellMask mask;
    mask.rows = int32_t(rows.size());
    mask.columns = int32_t(rows[0].size());
    for (const std::string& row : rows) {
        for (char c : row) mask.solid.push_back(c == '#' ? 1 : 0);
    }
    return mask;
}

// How many bands hold pixel (i, j).
std::vector<int32_t> Coverage(const std::vector<PixelBand>& bands, const ViewPixels& view) {
    std::vector<int32_t> count(size_t(view.width) * size_t(view.height), 0);
    for (const PixelBand& b : bands) {
        EXPECT_GE(b.x, 0);
        EXPECT_GE(b.y, 0);
        EXPECT_GT(b.w, 0);
        EXPECT_GT(b.h, 0);
        EXPECT_LE(b.x + b.w, view.width);
        EXPECT_LE(b.y + b.h, view.height);
        for (int32_t j = b.y; j < b.y + b.h; ++j) {
            for (int32_t i = b.x; i < b.x + b.w; ++i) {
                if (i >= 0 && j >= 0 && i < view.width && j < view.height) ++count[size_t(j) * view.width + i];
            }
        }
    }
    return count;
}

// Whether the cell under the room point at the centre of pixel (i, j),
// moved by (dx, dy) pixels, is solid (cells off the map are open).
bool SolidAt(const CellMask& mask, const ViewPixels& view, int32_t i, int32_t j, int32_t dx, int32_t dy) {
    const double x = view.x0 + i + dx + 0.5, y = view.y0 + j + dy + 0.5;
    return mask.Solid(int32_t(std::floor(x / kCell)), int32_t(std::floor(y / kCell)));
}

// Whether some pixel within margin of (i, j) (each way) is solid (or open).
bool Near(const CellMask& mask, const ViewPixels& view, int32_t i, int32_t j, int32_t margin, bool solid) {
    for (int32_t dy = -margin; dy <= margin; ++dy) {
        for (int32_t dx = -margin; dx <= margin; ++dx) {
            if (SolidAt(mask, view, i, j, dx, dy) == solid) return true;
        }
    }
    return false;
}

struct Case {
    const char* name;
    std::vector<std::string> rows;
    ViewPixels view;
};

std::vector<Case> Cases() {
    const std::vector<std::string> hub = {
        "..........", "...####...", "..........", "####..####", "###....###", "#.#......#", "..........",
    };
    const std::vector<std::string> checker = {"#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"};
    return {
        {"hub shapes, view inside", hub, {20, 9, 100, 70}},
        {"hub shapes, view past every side", hub, {-37, -21, 240, 160}},
        {"hub shapes, view off the map", hub, {400, 300, 50, 40}},
        {"checkerboard", checker, {-5, 3, 90, 61}},
        {"all solid", {"########", "########", "########", "########"}, {20, 18, 80, 20}},
        {"all open", {"....", "...."}, {3, 2, 50, 20}},
    };
}

TEST(CellBands, TheFogOfWarCoversEachSolidPixelOnceAndNoOpenOne) {
    for (const Case& c : Cases()) {
        const CellMask mask = MaskOf(c.rows);
        const std::vector<int32_t> count = Coverage(game::CellBands(mask, kCell, c.view, true, 0), c.view);
        for (int32_t j = 0; j < c.view.height; ++j) {
            for (int32_t i = 0; i < c.view.width; ++i) {
                ASSERT_EQ(count[size_t(j) * c.view.width + i], SolidAt(mask, c.view, i, j, 0, 0) ? 1 : 0)
                    << c.name << " at " << i << ", " << j;
            }
        }
    }
}

TEST(CellBands, TheLayerBelowCoversEveryPixelNearAnOpenCell) {
    for (const Case& c : Cases()) {
        const CellMask mask = MaskOf(c.rows);
        for (int32_t margin : {1, 3}) {
            const std::vector<int32_t> count =
                Coverage(game::CellBands(mask, kCell, c.view, false, margin), c.view);
            size_t left = 0;
            for (int32_t j = 0; j < c.view.height; ++j) {
                for (int32_t i = 0; i < c.view.width; ++i) {
                    const bool needed = Near(mask, c.view, i, j, margin, false);
                    ASSERT_TRUE(!needed || count[size_t(j) * c.view.width + i] > 0)
                        << c.name << " margin " << margin << " at " << i << ", " << j;
                    left += count[size_t(j) * c.view.width + i] == 0;
                }
            }
            // Deep inside solid ground nothing is drawn.
            if (std::string(c.name) == "all solid") {
                EXPECT_EQ(left, size_t(c.view.width) * c.view.height);
            }
        }
    }
}

TEST(CellBands, TheTerrainCoversItsSnapRimAndTheRevealedSolidPixels) {
    const hub_cover::RoomBox boxes[] = {{0, 0, 0, 0}, {40, 20, 90, 70}, {-1e7, -1e7, 1e7, 1e7}};
    for (const Case& c : Cases()) {
        const CellMask mask = MaskOf(c.rows);
        for (const hub_cover::RoomBox& box : boxes) {
            const int32_t margin = 3;
            const std::vector<int32_t> count =
                Coverage(hub_cover::TerrainBands(mask, kCell, c.view, margin, &box), c.view);
            for (int32_t j = 0; j < c.view.height; ++j) {
                for (int32_t i = 0; i < c.view.width; ++i) {
                    // The snapped point may land on a solid cell; the fog of
                    // war hides the pixel only on its own solid cell with no
                    // reveal.
                    const double x = c.view.x0 + i + 0.5, y = c.view.y0 + j + 0.5;
                    const bool revealed = x >= box.x1 && x < box.x2 && y >= box.y1 && y < box.y2;
                    const bool hidden = SolidAt(mask, c.view, i, j, 0, 0) && !revealed;
                    const bool needed = Near(mask, c.view, i, j, margin, true) && !hidden;
                    ASSERT_TRUE(!needed || count[size_t(j) * c.view.width + i] > 0)
                        << c.name << " box " << box.x1 << " at " << i << ", " << j;
                }
            }
        }
        // Unknown reveal: every pixel near solid ground.
        const std::vector<int32_t> count =
            Coverage(hub_cover::TerrainBands(mask, kCell, c.view, 3, nullptr), c.view);
        for (int32_t j = 0; j < c.view.height; ++j) {
            for (int32_t i = 0; i < c.view.width; ++i) {
                ASSERT_TRUE(!Near(mask, c.view, i, j, 3, true) || count[size_t(j) * c.view.width + i] > 0)
                    << c.name << " at " << i << ", " << j;
            }
        }
    }
}

TEST(CellBands, JoinedBandsKeepEveryPixelAndDisjointOnesStayApart) {
    for (const Case& c : Cases()) {
        const CellMask mask = MaskOf(c.rows);
        for (bool disjoint : {false, true}) {
            std::vector<PixelBand> bands = game::CellBands(mask, kCell, c.view, true, disjoint ? 0 : 3);
            const std::vector<int32_t> before = Coverage(bands, c.view);
            const size_t count = bands.size();
            game::MergeBands(&bands, 4096, disjoint);
            EXPECT_LE(bands.size(), count);
            const std::vector<int32_t> after = Coverage(bands, c.view);
            for (size_t p = 0; p < after.size(); ++p) {
                ASSERT_TRUE(before[p] == 0 || after[p] > 0) << c.name << " lost pixel " << p;
                if (disjoint) {
                    ASSERT_LE(after[p], 1) << c.name << " pixel " << p << " drawn twice";
                }
            }
        }
    }
    // Two far bands stay two; two near ones become their box.
    std::vector<PixelBand> far = {{0, 0, 10, 10}, {500, 300, 10, 10}};
    game::MergeBands(&far, 4096, false);
    EXPECT_EQ(far.size(), 2u);
    std::vector<PixelBand> near = {{0, 0, 10, 10}, {12, 0, 10, 10}};
    game::MergeBands(&near, 4096, false);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].w, 22);
    // Kept apart: the box of the first two would meet the third.
    std::vector<PixelBand> apart = {{0, 0, 10, 10}, {20, 20, 10, 10}, {12, 12, 4, 4}};
    game::MergeBands(&apart, 4096, true);
    for (size_t i = 0; i < apart.size(); ++i) {
        for (size_t j = i + 1; j < apart.size(); ++j) {
            const PixelBand& a = apart[i];
            const PixelBand& b = apart[j];
            EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h);
        }
    }
}

TEST(CellBands, RememberedCellsFollowTheirInstanceSurfaceAndErasures) {
    game::RememberCells(101, 7, MaskOf({"##", "##"}));
    ASSERT_NE(game::Cells(101, 7), nullptr);
    EXPECT_EQ(game::Cells(101, 8), nullptr) << "another surface";
    EXPECT_EQ(game::Cells(102, 7), nullptr) << "another instance";
    game::ClearCell(101, 7, 1, 0);
    EXPECT_FALSE(game::Cells(101, 7)->Solid(1, 0));
    EXPECT_TRUE(game::Cells(101, 7)->Solid(0, 0));
    game::ClearCell(101, 7, 5, 5);  // off the mask: nothing to erase
    EXPECT_TRUE(game::Cells(101, 7)->Solid(1, 1));
    game::ClearCell(101, 7, 0.5, 0);  // between cells: the mask is no longer known
    EXPECT_EQ(game::Cells(101, 7), nullptr);
    // A new mask of the same instance replaces the old one.
    game::RememberCells(101, 7, MaskOf({"#."}));
    game::RememberCells(101, 9, MaskOf({".#"}));
    EXPECT_EQ(game::Cells(101, 7), nullptr);
    ASSERT_NE(game::Cells(101, 9), nullptr);
    EXPECT_TRUE(game::Cells(101, 9)->Solid(1, 0));
}

TEST(CellBands, SnapMarginsCoverTheSnapAndRefuseUnusableSettings) {
    EXPECT_EQ(game::SnapMargin(false, 1.69), 1);
    EXPECT_EQ(game::SnapMargin(true, 1.69), 3);
    EXPECT_EQ(game::SnapMargin(true, 1.5), 3);
    EXPECT_EQ(game::SnapMargin(true, 0.2), 2);
    EXPECT_EQ(game::SnapMargin(true, NAN), -1);
    EXPECT_EQ(game::SnapMargin(true, 1e9), -1);
}

}  // namespace cell_bands_test
