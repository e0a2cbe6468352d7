// Flex panel nodes in the real runner, with no service faked: a game
// object's native Step code builds a three-level tree with
// FlexPanel_CreateNode, lays it out and reads the boxes back. The nodes are
// left for the runner's shutdown to free (LeakSanitizer tells when it does
// not), and a second start in the same process begins again at id 0.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runner/ui/flex_panel.h"
#include "runner/vm/authoring.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

#define PANEL_MANIFEST(X) X(Event, vnl_Object_obj_panel_Step_0)

VNL_MANIFEST_DECLARE(PANEL_MANIFEST)
VNL_MANIFEST_NAMES(kPanelManifest, PANEL_MANIFEST);

namespace flex_panel_harness_test {

struct Seen {
    int32_t firstId = -1;
    int32_t lastId = -1;
    float leafBox[4] = {-1, -1, -1, -1};  // the second row's second leaf
    float rowWidth = -1;
    bool stepped = false;
};
Seen g_seen;

}  // namespace flex_panel_harness_test

// A 200 by 100 column of two rows, each row two leaves sharing its width.
void vnl_Object_obj_panel_Step_0(CInstance* self, CInstance* other) {
    namespace t = flex_panel_harness_test;
    vnl::Frame f("vnl_Object_obj_panel_Step_0", self, other);
    if (t::g_seen.stepped) return;
    t::g_seen.stepped = true;
    YGNodeRef root = FlexPanel_CreateNode(nullptr);
    if (root == nullptr) return;
    FlexPanel_SetName(root, "root");
    YGNodeStyleSetWidth(root, 200);
    YGNodeStyleSetHeight(root, 100);
    YGNodeStyleSetPadding(root, YGEdgeAll, 10);
    YGNodeRef leaf = nullptr;
    YGNodeRef row = nullptr;
    for (int r = 0; r < 2; ++r) {
        row = FlexPanel_CreateNode(nullptr);
        YGNodeStyleSetFlexDirection(row, YGFlexDirectionRow);
        YGNodeStyleSetFlexGrow(row, 1);
        YGNodeInsertChild(root, row, YGNodeGetChildCount(root));
        for (int i = 0; i < 2; ++i) {
            leaf = FlexPanel_CreateNode(nullptr);
            YGNodeStyleSetFlexGrow(leaf, 1);
            YGNodeInsertChild(row, leaf, YGNodeGetChildCount(row));
        }
    }
    FlexPanel_SetName(leaf, "last");
    YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
    YGNodeRef found = FlexPanel_FindNode(root, "last", 0);
    t::g_seen.firstId = FlexPanel_GetNodeId(root);
    t::g_seen.lastId = FlexPanel_GetNodeId(found);
    t::g_seen.leafBox[0] = YGNodeLayoutGetLeft(found);
    t::g_seen.leafBox[1] = YGNodeLayoutGetTop(found);
    t::g_seen.leafBox[2] = YGNodeLayoutGetWidth(found);
    t::g_seen.leafBox[3] = YGNodeLayoutGetHeight(found);
    t::g_seen.rowWidth = YGNodeLayoutGetWidth(row);
}

VNL_MANIFEST_TABLE(g_panelTable, PANEL_MANIFEST);

namespace flex_panel_harness_test {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_panelTable, int32_t(std::size(g_panelTable)));
}

TEST(FlexPanelHarness, StartUpMakesNodesAndShutdownFreesThem) {
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        g_seen = Seen();
        ManifestGameRun run(DescriptorInit);
        databuild::ObjectDescription panel;
        panel.name = "obj_panel";
        panel.events = {{3, 0, 0}};
        ASSERT_TRUE(run.Start(ManifestGameRun::Game(panel, kPanelManifest, std::size(kPanelManifest))));
        EXPECT_NE(FlexPanel_Config(), nullptr);
        EXPECT_EQ(YGConfigGetPointScaleFactor(FlexPanel_Config()), 1);
        EXPECT_EQ(run.harness.StepFrames(1), 1);
        ASSERT_TRUE(g_seen.stepped);
        EXPECT_EQ(g_seen.firstId, 0);
        EXPECT_EQ(g_seen.lastId, 6);
        EXPECT_EQ(FlexPanel_IdCount(), 7);
        // Rows share the 80 inner height; leaves share the 180 inner width.
        EXPECT_EQ(g_seen.rowWidth, 180);
        const float want[4] = {90, 0, 90, 40};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g_seen.leafBox[i], want[i]) << i;
        EXPECT_EQ(run.harness.Stop(), 0);
        EXPECT_EQ(FlexPanel_IdCount(), 0);
        EXPECT_EQ(FlexPanel_Config(), nullptr);
    }
}

}  // namespace flex_panel_harness_test

#undef PANEL_MANIFEST
