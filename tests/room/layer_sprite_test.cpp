// Sprite elements through their built-ins on a running room: defaults of
// new and unknown elements, creating, finding and destroying them,
// setting and reading every field, the count errors, and the position
// setters' short calls.
#include <gmock/gmock.h>

#include "layer_builtins_support.h"
#include "tests/sprite/sprite_test_data.h"

namespace layer_sprite_tests {

namespace {

using namespace layertest;

// Sprite 0 has eight frames at 15 frames a second.
class LayerSprites : public LayerBuiltinsTest {
protected:
    void SetUp() override {
        LayerBuiltinsTest::SetUp();
        databuild::Sprite eight;
        eight.name = "spr_eight";
        eight.frames.assign(8, databuild::Image{2, 2, std::vector<uint8_t>(16, 255)});
        eight.playbackSpeed = 15.0f;
        ASSERT_NE(LoadOneSprite(eight, 0, &file_), nullptr);
    }
    void TearDown() override {
        LayerBuiltinsTest::TearDown();
        UnloadSpriteData();
    }
    int32_t Create(RValue layer, double x = 0, double y = 0, double sprite = 0) {
        return int32_t(NumOf(Call("layer_sprite_create", {layer, R(x), R(y), R(sprite)})));
    }

    std::vector<uint8_t> file_;
};

TEST_F(LayerSprites, UnknownIdsAnswerTheDefaultsAndNewElementsTheirOwn) {
    const int32_t id = Create(Str("MAIN"), 12, 34);
    struct Case {
        const char* getter;
        double unknown, created;
    } cases[] = {
        {"layer_sprite_get_sprite", -1, 0},  {"layer_sprite_get_index", -1, 0},
        {"layer_sprite_get_speed", 0, 1},    {"layer_sprite_get_xscale", 1, 1},
        {"layer_sprite_get_yscale", 1, 1},   {"layer_sprite_get_angle", 0, 0},
        {"layer_sprite_get_blend", 0, 4294967295.0}, {"layer_sprite_get_alpha", 0, 1},
        {"layer_sprite_get_x", 0, 12},       {"layer_sprite_get_y", 0, 34},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Num(c.getter, {999}), c.unknown) << c.getter;
        EXPECT_EQ(Num(c.getter, {double(id)}), c.created) << c.getter;
    }
    // Setters of an unknown id answer -1 and change nothing; exists 0.
    EXPECT_EQ(Num("layer_sprite_xscale", {999, 2}), -1);
    EXPECT_EQ(Num("layer_sprite_exists", {double(layer_->id), 999}), 0);
    EXPECT_EQ(Num("layer_sprite_index", {999, 2}), 0);
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(LayerSprites, SettersStoreWhatTheGettersRead) {
    const int32_t id = Create(R(layer_->id));
    struct Case {
        const char* setter;
        double value;
        const char* getter;
        double expected;
    } cases[] = {
        {"layer_sprite_index", 7.5, "layer_sprite_get_index", 7.5},  // no frame sequence: as given
        {"layer_sprite_change", 3, "layer_sprite_get_sprite", 3},    // not validated
        {"layer_sprite_speed", 0.25, "layer_sprite_get_speed", 0.25},
        {"layer_sprite_xscale", -2, "layer_sprite_get_xscale", -2},
        {"layer_sprite_yscale", 0.1, "layer_sprite_get_yscale", 0.1f},  // single precision
        {"layer_sprite_angle", 370, "layer_sprite_get_angle", 370},
        {"layer_sprite_blend", -1, "layer_sprite_get_blend", 4294967295.0},
        {"layer_sprite_blend", 0xFF00FF, "layer_sprite_get_blend", 0xFF00FF},
        {"layer_sprite_alpha", 1.5, "layer_sprite_get_alpha", 1.5},
        {"layer_sprite_x", -7.5, "layer_sprite_get_x", -7.5},
        {"layer_sprite_y", 1e6, "layer_sprite_get_y", 1e6},
    };
    for (const Case& c : cases) {
        const double answer = Num(c.setter, {double(id), c.value});
        EXPECT_EQ(answer, c.setter == std::string("layer_sprite_index") ||
                                  c.setter == std::string("layer_sprite_x") ||
                                  c.setter == std::string("layer_sprite_y")
                              ? 0
                              : -1)
            << c.setter;
        EXPECT_EQ(Num(c.getter, {double(id)}), c.expected) << c.setter;
    }
    // The frame survives a change of sprite.
    EXPECT_EQ(Num("layer_sprite_get_index", {double(id)}), 7.5);
}

TEST_F(LayerSprites, CreatingFindingAndDestroying) {
    RoomLayer* other = room_.CreateLayer(5, "Other", LAYER_CLASS_ROOM);
    const int32_t first = Create(Str("main"));
    const int32_t onOther = Create(R(other->id));
    EXPECT_NE(first, onOther);
    EXPECT_EQ(Num("layer_sprite_exists", {double(layer_->id), double(first)}), 1);
    EXPECT_EQ(Num("layer_sprite_exists", {double(layer_->id), double(onOther)}), 0);
    EXPECT_EQ(NumOf(Call("layer_sprite_exists", {Str("other"), R(onOther)})), 1);
    EXPECT_EQ(RaisedMessage([this] { Create(Str("nowhere")); }),
              "layer_sprite_create() - could not find specified layer in current room\n");

    // Finding by name ends at the first element of that name, whatever its kind.
    auto* map = static_cast<LayerTilemapElement*>(ElementPool_Alloc(LAYER_ELEMENT_TILEMAP));
    map->id = Layer_NextElementId();
    map->name = "Tree";
    room_.LinkElement(layer_, map, true);
    static_cast<LayerSpriteElement*>(room_.FindElementById(first))->name = "tree";
    EXPECT_EQ(NumOf(Call("layer_sprite_get_id", {Str("Main"), Str("TREE")})), first);
    auto* front = static_cast<LayerTilemapElement*>(ElementPool_Alloc(LAYER_ELEMENT_TILEMAP));
    front->id = Layer_NextElementId();
    front->name = "TREE";
    room_.LinkElement(layer_, front, false);  // before the sprite
    EXPECT_EQ(NumOf(Call("layer_sprite_get_id", {Str("Main"), Str("tree")})), -1);
    EXPECT_EQ(NumOf(Call("layer_sprite_get_id", {Str("Main"), Str("bush")})), -1);

    // Destroyed in the current room: missing at once, removed after the phase;
    // an id of another kind is destroyed all the same.
    EXPECT_EQ(Num("layer_sprite_destroy", {double(first)}), -1);
    EXPECT_EQ(Num("layer_sprite_exists", {double(layer_->id), double(first)}), 0);
    EXPECT_EQ(Num("layer_sprite_get_xscale", {double(first)}), 1);
    Num("layer_sprite_destroy", {double(map->id)});
    const int32_t mapId = map->id;
    EXPECT_EQ(Room_PendingElementRemovals(), 2);
    Room_ApplyLayerElementRemovals();
    EXPECT_EQ(room_.FindElementById(first), nullptr);
    EXPECT_EQ(room_.FindElementById(mapId), nullptr);
    Num("layer_sprite_destroy", {12345});  // unknown: nothing
    EXPECT_EQ(Room_PendingElementRemovals(), 0);
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(LayerSprites, WrongCountsRaiseAndShortPositionCallsReadUndefined) {
    struct Case {
        const char* name;
        std::vector<double> args;
    } cases[] = {
        {"layer_sprite_create", {0, 0, 0}}, {"layer_sprite_destroy", {}},   {"layer_sprite_exists", {0}},
        {"layer_sprite_get_id", {0}},       {"layer_sprite_change", {0}},   {"layer_sprite_index", {0, 1, 2}},
        {"layer_sprite_speed", {0}},        {"layer_sprite_blend", {}},     {"layer_sprite_alpha", {0}},
        {"layer_sprite_get_sprite", {}},    {"layer_sprite_get_x", {0, 0}}, {"layer_sprite_get_blend", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RaisedMessage([&c] { Num(c.name, c.args); }), std::string(c.name) + "() - wrong number of arguments")
            << c.name;
    }
    // With errors suppressed the count error leaves -1, or 0 where that is the default.
    g_VMErrorState.suppressed = true;
    EXPECT_EQ(Num("layer_sprite_get_xscale", {}), -1);
    EXPECT_EQ(Num("layer_sprite_exists", {}), 0);
    EXPECT_EQ(Num("layer_sprite_index", {}), 0);
    g_VMErrorState.suppressed = false;

    // The position setters take no count: a missing value reads as undefined
    // through the argument reader, which refuses it; nothing past the
    // arguments is read.
    const int32_t id = Create(Str("main"), 5, 6);
    EXPECT_THAT(ArgumentErrors([id] { Num("layer_sprite_x", {double(id)}); }),
                testing::ElementsAre(testing::HasSubstr("argument 2 incorrect type (undefined) expecting a Number")));
    EXPECT_THAT(ArgumentErrors([] { Num("layer_sprite_y", {}); }),
                testing::Contains(testing::HasSubstr("argument 1 incorrect type (undefined) expecting a Number")));
    // Past the hook the readers answer 0: the x read became 0.
    EXPECT_EQ(Num("layer_sprite_get_x", {double(id)}), 0);
    Num("layer_sprite_x", {double(id), 5});
    EXPECT_EQ(Num("layer_sprite_get_x", {double(id)}), 5);
    EXPECT_EQ(Num("layer_sprite_x", {double(id), 8, 99}), 0);  // extra arguments ignored
    EXPECT_EQ(Num("layer_sprite_get_x", {double(id)}), 8);
}

}  // namespace

}  // namespace layer_sprite_tests
