// Instances on layers: placement by depth on dynamic layers, the warning for
// a second placement, and removal that takes an emptied dynamic layer with
// it but leaves a room's own layers.
#include "room_test_util.h"
#include "runner/core/instance.h"
#include "runner/vm/console.h"
#include "tests/support/text_console.h"

namespace {

class LayerMembership : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_pOutputConsole;
        g_pOutputConsole = &output_;
    }
    void TearDown() override {
        for (CInstance* instance : made_) {
            room_.RemoveInstanceFromLayer(instance);
            delete instance;
        }
        g_pOutputConsole = saved_;
    }
    CInstance* Make(int32_t id, float depth) {
        auto* instance = new CInstance(0, 0, id, -1, false);
        instance->depth = depth;
        made_.push_back(instance);
        return instance;
    }

    CRoom room_;
    TextConsole output_;

private:
    tagIConsole* saved_ = nullptr;
    std::vector<CInstance*> made_;
};

TEST_F(LayerMembership, DepthPlacementUsesDynamicLayersOnly) {
    RoomLayer* fixed = room_.CreateLayer(99, "fixed", LAYER_CLASS_ROOM);
    CInstance* a = Make(100001, 99.7f);
    room_.AddInstanceAtDepth(a);
    ASSERT_NE(a->layer, fixed->id);
    RoomLayer* dynamic = room_.FindLayerById(a->layer);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_TRUE(dynamic->dynamic);
    EXPECT_EQ(dynamic->depth, 99);
    EXPECT_EQ(dynamic->previous, fixed);  // after the layers of equal depth
    EXPECT_EQ(a->depth, 99.0f);
    EXPECT_NE(a->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
    EXPECT_EQ(room_.GetInstanceLayerId(100001), dynamic->id);

    // A second instance of that depth joins the same dynamic layer.
    CInstance* b = Make(100002, 99.2f);
    room_.AddInstanceAtDepth(b);
    EXPECT_EQ(b->layer, dynamic->id);
    EXPECT_EQ(dynamic->elementCount, 2);
    EXPECT_EQ(static_cast<LayerInstanceElement*>(dynamic->first)->instance, b);

    // Placing an instance that is on a layer already changes nothing; a
    // second instance with the same id is refused with a warning.
    room_.AddInstanceAtDepth(a);
    EXPECT_EQ(dynamic->elementCount, 2);
    CInstance* twin = Make(100001, 5.0f);
    room_.AddInstanceToLayer(fixed, twin, 0);
    EXPECT_EQ(twin->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
    EXPECT_NE(output_.text.find("Attempting to add instance 100001 multiple times to a layer"), std::string::npos);

    // Leaving: the dynamic layer goes with its last instance.
    const int32_t dynamicId = dynamic->id;
    room_.RemoveInstanceFromLayer(a);
    EXPECT_EQ(a->layer, -1);
    EXPECT_EQ(a->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
    EXPECT_NE(room_.FindLayerById(dynamicId), nullptr);
    room_.RemoveInstanceFromLayer(b);
    EXPECT_EQ(room_.FindLayerById(dynamicId), nullptr);
    EXPECT_EQ(room_.layerCount, 1);

    // A room layer of its own stays when its last instance leaves.
    CInstance* c = Make(100003, 0.0f);
    room_.AddInstanceToLayer(fixed, c, 0);
    EXPECT_EQ(c->depth, 99.0f);
    room_.RemoveInstanceFromLayer(c);
    EXPECT_EQ(room_.FindLayerById(fixed->id), fixed);
    EXPECT_EQ(fixed->elementCount, 0);
}

TEST_F(LayerMembership, UILayersMarkTheirInstances) {
    RoomLayer* gui = room_.CreateLayer(0, "hud", LAYER_CLASS_GUI);
    RoomLayer* view = room_.CreateLayer(0, "panel", LAYER_CLASS_VIEW_UI);
    CInstance* a = Make(100001, 0);
    CInstance* b = Make(100002, 0);
    room_.AddInstanceToLayer(gui, a, 0);
    room_.AddInstanceToLayer(view, b, 0);
    EXPECT_NE(a->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER, 0u);
    EXPECT_NE(a->instanceFlags & INSTANCE_FLAG_GUI_SPACE_UI_LAYER, 0u);
    EXPECT_NE(b->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER, 0u);
    EXPECT_EQ(b->instanceFlags & INSTANCE_FLAG_GUI_SPACE_UI_LAYER, 0u);
    room_.RemoveInstanceFromLayer(a);
    EXPECT_EQ(a->instanceFlags & (INSTANCE_FLAG_ON_UI_LAYER | INSTANCE_FLAG_GUI_SPACE_UI_LAYER), 0u);
}

}  // namespace
