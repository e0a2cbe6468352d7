// Single tile elements through their built-ins on a running room: the
// defaults of new and unknown tiles, every setter against its getter, the
// three forms of count message, creating, testing and destroying tiles in
// the current room and in another target room.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "layer_builtins_support.h"
#include "runner/core/value_array.h"
#include "runner/vm/vm_error.h"

namespace layer_tile_tests {

namespace {

using namespace layertest;

// Exercises the single tile built-ins by name, on a current room and on stored rooms chosen as the
// target. Results are compared as numbers or, in the table of known cases, as short texts that can
// hold an answer, an array or a raised message. The fixture's helpers make tiles and one sprite
// element, which stands for an id of the wrong kind. Elements destroyed in the current room stay
// queued until the removals are applied, so some checks depend on what ran before them. Target
// room, suppression flag and raise hook are global and are put back by the tests that change them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kLayerRef = 0x8000006;

// A number as the tables below write it.
std::string Text(double value) {
    std::ostringstream out;
    // Twelve digits keep values such as 4294967295 whole; the stream's default of six would write
    // 4.29497e+09. Whole numbers come out without a decimal point.
    out << std::setprecision(12) << value;
    return out.str();
}

// An array result as "[a, b, ...]", anything else as its number.
std::string ArrayText(RValue value) {
    std::string text;
    if (RValue_Kind(&value) == VALUE_ARRAY) {
        text = "[";
        for (int32_t i = 0; i < value.arr->length; ++i) {
            text += (i ? ", " : "") + Text(RValue_AsReal(&value.arr->items[i]));
        }
        text += "]";
    } else {
        // A region call for an unknown tile answers -1 instead of an array, and this branch lets
        // the same helper show it.
        text = Text(RValue_AsReal(&value));
    }
    // Takes over the value and frees it last, since the items were read from the array it holds.
    RValue_Free(&value);
    return text;
}

// A current room with the layer "Main"; two stored rooms whose assets can be
// the target room.
class LayerTiles : public LayerBuiltinsTest {
protected:
    // Loads two stored rooms after the base set-up, so that indexes 0 and 1 can serve as target
    // rooms.
    void SetUp() override {
        LayerBuiltinsTest::SetUp();
        databuild::RoomDescription first, second;
        first.name = "rm_first";
        second.name = "rm_second";
        Load({}, {first, second});
        // The load starts the layer ids again: "Main" is made anew after it.
        room_.ClearLayers();
        // Clearing the layers also removed the one the base class had made, so layer_ must be
        // pointed at the new layer before a test uses it.
        layer_ = room_.CreateLayer(0, "Main", LAYER_CLASS_ROOM);
    }
    // Passes the eight arguments in the built-in's order; the last four are the region. The layer
    // can be a name, an id or a reference. Answers -1 when the layer is not found.
    int32_t Create(RValue layer, double x = 0, double y = 0, double sprite = 0, double left = 0, double top = 0,
                   double width = 0, double height = 0) {
        return int32_t(NumOf(
            Call("layer_tile_create", {layer, R(x), R(y), R(sprite), R(left), R(top), R(width), R(height)})));
    }
    // Searches room_, not the target room, and gives null for an unknown id. The kind is not
    // checked, so it is meant for ids that Create answered.
    LayerTileElement* Tile(int32_t id) { return static_cast<LayerTileElement*>(room_.FindElementById(id)); }
    // An element on "Main" that is not a tile, for checking how the tile built-ins treat an id of
    // another kind.
    int32_t MakeSprite() {
        return int32_t(NumOf(Call("layer_sprite_create", {R(layer_->id), R(0), R(0), R(0)})));
    }
};

// The cases the tile built-ins are known by, in one table: each row runs in
// order on the same room and answers a number or a raised message.
TEST_F(LayerTiles, TheKnownCases) {
    const int32_t sprite = MakeSprite();
    const int32_t tile = Create(Str("Main"), 5, 6, 0, 16, 32, 8, 8);
    const double layer = layer_->id;
    // Filled in by one row and read by the row after it and by the checks below the loop, which is
    // why the rows cannot be reordered freely.
    int32_t doomed = -1;
    // The run functions capture the locals by reference and do their work when the loop calls
    // them, not when the table is built. One contrast to note: exists with an id alone accepts the
    // sprite element, while exists with a layer and an id wants a tile.
    struct Case {
        const char* what;
        std::function<std::string()> run;
        const char* expected;
    } cases[] = {
        {"exists(id) of a sprite element", [&] { return Text(Num("layer_tile_exists", {double(sprite)})); }, "1"},
        {"exists(layer, id) of a sprite element",
         [&] { return Text(Num("layer_tile_exists", {layer, double(sprite)})); }, "0"},
        {"exists with three arguments",
         [&] { return RaisedMessage([&] { Num("layer_tile_exists", {layer, double(tile), 0}); }); },
         "layer_tile_exists() - takes one or two parameters"},
        {"create on an unknown layer name",
         [&] {
             // Starts at 0, so the -1 in the expected text can come from the call alone. The empty
             // part before the first bar shows that nothing was raised: the complaint goes to the
             // output.
             double answer = 0;
             const std::string raised = RaisedMessage([&] { answer = Create(Str("nowhere")); });
             return raised + "|" + Text(answer) + "|" + TakeOutput();
         },
         "|-1|layer_tile_create() - could not find specified layer in current room\n"},
        {"get_region of a tile made with region 16, 32, 8, 8",
         [&] { return ArrayText(Call("layer_tile_get_region", {R(tile)})); }, "[16, 32, 8, 8]"},
        {"get_region after region(16, 32, 8, 8)",
         [&] {
             // The tile was created with 16, 32, 8, 8 already, so other values are written first
             // to prove that the second call stores something.
             Num("layer_tile_region", {double(tile), 1, 2, 3, 4});
             Num("layer_tile_region", {double(tile), 16, 32, 8, 8});
             return ArrayText(Call("layer_tile_get_region", {R(tile)}));
         },
         "[16, 32, 8, 8]"},
        {"visible(id, 0.25) then get_visible",
         [&] {
             // The tile is hidden first, so the 1 read afterwards comes from 0.25: a fraction
             // other than zero counts as true here.
             Num("layer_tile_visible", {double(tile), 0});
             Num("layer_tile_visible", {double(tile), 0.25});
             return Text(Num("layer_tile_get_visible", {double(tile)}));
         },
         "1"},
        {"get_blend of a new tile", [&] { return Text(Num("layer_tile_get_blend", {double(tile)})); }, "4294967295"},
        {"get_xscale of an unknown id", [&] { return Text(Num("layer_tile_get_xscale", {999})); }, "1"},
        {"a wrong count for layer_tile_x", [&] { return RaisedMessage([&] { Num("layer_tile_x", {double(tile)}); }); },
         "\"layer_tile_x\"() - wrong number of arguments"},
        {"exists(layer, id) after destroy in the current room, same event",
         [&] {
             doomed = Create(Str("main"));
             Num("layer_tile_destroy", {double(doomed)});
             // Three answers in one text: the tile is missing by layer and id, its x reads as the
             // default 0, and one removal is waiting.
             return Text(Num("layer_tile_exists", {layer, double(doomed)})) + " " +
                    Text(Num("layer_tile_get_x", {double(doomed)})) + " " + Text(Room_PendingElementRemovals());
         },
         "0 0 1"},
        {"exists(id) of that tile, still queued",
         [&] { return Text(Num("layer_tile_exists", {double(doomed)})); }, "0"},
        {"destroy with another target room",
         [&] {
             CRoom* asset = Room_GetAsset(1);
             RoomLayer* dynamic = asset->CreateDynamicLayer(7);
             // The id is copied because destroying the last tile also removes the dynamic layer,
             // after which the pointer must not be used.
             const int32_t dynamicId = dynamic->id;
             Room_SetTargetRoomIndex(1);
             const int32_t far = Create(R(dynamicId), 1, 2);
             // Checked in both rooms: the tile has to be in the target room and must not turn up
             // in the current one.
             const bool made = asset->FindElementById(far) != nullptr && room_.FindElementById(far) == nullptr;
             Num("layer_tile_destroy", {double(far)});
             // The first three parts are conditions written as 1 or 0, and the last is the queue
             // length. It is still 1 from the tile destroyed in the earlier row, so this destroy
             // added nothing.
             const std::string answer = std::to_string(made) + " " +
                                        std::to_string(asset->FindElementById(far) == nullptr) + " " +
                                        std::to_string(asset->FindLayerById(dynamicId) == nullptr) + " " +
                                        std::to_string(Room_PendingElementRemovals());
             // Back to the current room, as the checks after the loop and later rows would
             // otherwise address room 1.
             Room_SetTargetRoomIndex(-1);
             return answer;
         },
         "1 1 1 1"},  // made there, gone at once with its emptied layer; the earlier removal still queued
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
    // Ends the wait of the queued tile: it is gone from the room now, while the first tile stays.
    Room_ApplyLayerElementRemovals();
    EXPECT_EQ(room_.FindElementById(doomed), nullptr);
    EXPECT_NE(Tile(tile), nullptr);
    EXPECT_EQ(TakeOutput(), "");
}

// Compares three ids for every getter: one nobody has, one of a sprite element, and a tile made
// with values that differ from most defaults, such as x 12.5 and sprite 3.
TEST_F(LayerTiles, UnknownIdsAnswerTheDefaultsAndNewTilesTheirOwn) {
    const int32_t id = Create(R(layer_->id), 12.5, -34, 3, 1, 2, 30, 40);
    const int32_t sprite = MakeSprite();  // another kind: missing to every getter
    struct Case {
        const char* getter;
        double unknown, created;
    } cases[] = {
        {"layer_tile_get_sprite", -1, 3},   {"layer_tile_get_visible", 0, 1},
        {"layer_tile_get_x", 0, 12.5},      {"layer_tile_get_y", 0, -34},
        {"layer_tile_get_xscale", 1, 1},    {"layer_tile_get_yscale", 1, 1},
        {"layer_tile_get_blend", 0, 4294967295.0}, {"layer_tile_get_alpha", 0, 1},
        {"layer_tile_get_region", -1, -1},  // the array is the table above
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Num(c.getter, {999}), c.unknown) << c.getter;
        EXPECT_EQ(Num(c.getter, {double(sprite)}), c.unknown) << c.getter;
        // Leaves out just the region row for the real tile, because its answer is an array and not
        // a number; it is compared as text after the loop.
        if (c.created != -1 || c.getter != std::string("layer_tile_get_region")) {
            EXPECT_EQ(Num(c.getter, {double(id)}), c.created) << c.getter;
        }
    }
    EXPECT_EQ(ArrayText(Call("layer_tile_get_region", {R(id)})), "[1, 2, 30, 40]");
    const LayerTileElement* tile = Tile(id);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->layer, layer_);
    EXPECT_EQ(tile->Kind(), LAYER_ELEMENT_TILE);
    // Setters of an unknown id or another kind answer -1 and change nothing.
    for (double other : {999.0, double(sprite)}) {
        EXPECT_EQ(Num("layer_tile_xscale", {other, 2}), -1);
        EXPECT_EQ(Num("layer_tile_region", {other, 1, 1, 1, 1}), -1);
        EXPECT_EQ(Num("layer_tile_change", {other, 5}), -1);
    }
    // The sprite has a scale field of its own, and the tile setter called with its id must not
    // have reached it.
    EXPECT_EQ(static_cast<LayerSpriteElement*>(room_.FindElementById(sprite))->xscale, 1.0f);
    EXPECT_EQ(TakeOutput(), "");
}

// The setters answer -1 whether or not they found a tile, so the getter is what proves that a
// value was stored.
TEST_F(LayerTiles, SettersStoreWhatTheGettersRead) {
    const int32_t id = Create(Str("MAIN"));
    // The rows share one tile and run in order. The visible rows alternate 0, 1, 0, 1 on a tile
    // that starts visible, so a setter that did nothing would fail. A change to 4294967296 + 9
    // keeps the low 32 bits, 9, and 1e-50 is too small for a float and becomes 0.
    struct Case {
        const char* setter;
        double value;
        const char* getter;
        double expected;
    } cases[] = {
        {"layer_tile_change", 7, "layer_tile_get_sprite", 7},
        {"layer_tile_change", -3, "layer_tile_get_sprite", -3},  // not checked
        {"layer_tile_change", kNaN, "layer_tile_get_sprite", 0},  // the integer reader's answer
        {"layer_tile_change", 4294967296.0 + 9, "layer_tile_get_sprite", 9},  // the low 32 bits
        {"layer_tile_visible", 0, "layer_tile_get_visible", 0},
        {"layer_tile_visible", kNaN, "layer_tile_get_visible", 1},
        {"layer_tile_visible", 1e-50, "layer_tile_get_visible", 0},  // 0 at single precision
        {"layer_tile_visible", -2, "layer_tile_get_visible", 1},
        {"layer_tile_x", -7.5, "layer_tile_get_x", -7.5},
        {"layer_tile_y", 0.1, "layer_tile_get_y", 0.1f},  // single precision
        {"layer_tile_xscale", 2, "layer_tile_get_xscale", 2},
        {"layer_tile_yscale", -0.5, "layer_tile_get_yscale", -0.5},
        {"layer_tile_blend", 0x00FF00, "layer_tile_get_blend", 0x00FF00},
        {"layer_tile_blend", -1, "layer_tile_get_blend", 4294967295.0},
        {"layer_tile_blend", 4278190335.0, "layer_tile_get_blend", 4278190335.0},
        {"layer_tile_alpha", 0.25, "layer_tile_get_alpha", 0.25},
        {"layer_tile_alpha", kInf, "layer_tile_get_alpha", kInf},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Num(c.setter, {double(id), c.value}), -1) << c.setter;
        EXPECT_EQ(Num(c.getter, {double(id)}), c.expected) << c.setter << " " << c.value;
    }
    // The last blend row gave 4278190335, which is 0xFF0000FF. The field holds those bits as a
    // negative int32, and the getter reads them back as unsigned.
    EXPECT_EQ(Tile(id)->blend, int32_t(0xFF0000FF));
    // Region values past what an int32 holds come through the integer reader.
    EXPECT_EQ(Num("layer_tile_region", {double(id), kNaN, kInf, -kInf, -5}), -1);
    // NaN and both infinities become 0, while the ordinary -5 is kept: a region is not checked for
    // negative sizes.
    EXPECT_EQ(ArrayText(Call("layer_tile_get_region", {R(id)})), "[0, 0, 0, -5]");
    EXPECT_EQ(TakeOutput(), "");
}

// Two of the three message forms differ just in quotes around the name, so the table carries a
// flag for them. The third belongs to exists, which takes one or two arguments, and is checked on
// its own.
TEST_F(LayerTiles, WrongCountsRaiseInTheirOwnForm) {
    struct Case {
        const char* name;
        std::vector<double> args;
        bool quoted;
    } cases[] = {
        {"layer_tile_create", {0, 0, 0, 0, 0, 0, 0}, false}, {"layer_tile_destroy", {}, false},
        {"layer_tile_region", {0, 1, 2, 3}, false},          {"layer_tile_get_region", {0, 0}, false},
        {"layer_tile_change", {0}, true},                    {"layer_tile_visible", {0, 1, 2}, true},
        {"layer_tile_y", {}, true},                          {"layer_tile_xscale", {0}, true},
        {"layer_tile_yscale", {0}, true},                    {"layer_tile_blend", {0}, true},
        {"layer_tile_alpha", {0}, true},                     {"layer_tile_get_sprite", {}, true},
        {"layer_tile_get_visible", {0, 0}, true},            {"layer_tile_get_x", {}, true},
        {"layer_tile_get_y", {}, true},                      {"layer_tile_get_xscale", {}, true},
        {"layer_tile_get_yscale", {}, true},                 {"layer_tile_get_blend", {}, true},
        {"layer_tile_get_alpha", {}, true},
    };
    for (const Case& c : cases) {
        // With the flag set the expected text starts with the name in double quotes, as in
        // "layer_tile_x"() followed by the common ending.
        const std::string name = c.quoted ? "\"" + std::string(c.name) + "\"" : c.name;
        EXPECT_EQ(RaisedMessage([&c] { Num(c.name, c.args); }), name + "() - wrong number of arguments") << c.name;
    }
    EXPECT_EQ(RaisedMessage([] { Num("layer_tile_exists", {}); }), "layer_tile_exists() - takes one or two parameters");

    // With errors suppressed the call goes on with -1, or 0 for exists, and
    // nothing is made or changed.
    const int32_t id = Create(Str("main"), 4, 4);
    // From here a count error no longer ends the call, so what is tested is the answer and that
    // the built-in stops before doing its work.
    g_VMErrorState.suppressed = true;
    EXPECT_EQ(Num("layer_tile_get_xscale", {}), -1);
    EXPECT_EQ(Num("layer_tile_get_visible", {double(id), 0}), -1);
    EXPECT_EQ(Num("layer_tile_exists", {double(id), 0, 0}), 0);
    // Has one argument too many, so the 9 must not be stored; the tile's x is read further down
    // and is still 4.
    EXPECT_EQ(Num("layer_tile_x", {double(id), 9, 9}), -1);
    EXPECT_EQ(Num("layer_tile_create", {double(layer_->id), 0, 0}), -1);
    EXPECT_EQ(Num("layer_tile_destroy", {double(id), 0}), -1);
    // Cleared before the closing checks, as the flag is global and would silence the errors of
    // later tests.
    g_VMErrorState.suppressed = false;
    EXPECT_EQ(Num("layer_tile_get_x", {double(id)}), 4);
    EXPECT_EQ(Room_PendingElementRemovals(), 0);
    // One element, the tile made above: the refused create added none and the refused destroy took
    // none away.
    EXPECT_EQ(layer_->elementCount, 1);
}

// Layers are named here by name in mixed case, by id and by reference, and an element has to be on
// the given layer to exist there.
TEST_F(LayerTiles, LayersAndExistsByLayer) {
    RoomLayer* other = room_.CreateLayer(5, "Other", LAYER_CLASS_ROOM);
    const int32_t onMain = Create(Str("mAiN"));
    const int32_t onOther = Create(R(other->id));
    EXPECT_NE(onMain, onOther);
    EXPECT_EQ(Tile(onOther)->layer, other);
    // A `layer` reference names a layer as its id does.
    RValue ref{};
    // Holds the reference type and the layer's id. The kind is set by hand after it, as the
    // payload alone does not mark the value as a reference.
    ref.v64 = RValue_MakeRef(kLayerRef, uint32_t(other->id));
    ref.kind = VALUE_REF;
    const int32_t byRef = int32_t(NumOf(Call("layer_tile_create", {ref, R(0), R(0), R(0), R(0), R(0), R(1), R(1)})));
    EXPECT_EQ(Tile(byRef)->layer, other);
    // Covers the right layer, the wrong layer and an unknown layer, each given by name and by id.
    // Wrong and unknown layers both answer 0.
    struct Case {
        RValue layer;
        int32_t id;
        double expected;
    } cases[] = {
        {Str("main"), onMain, 1}, {Str("OTHER"), onMain, 0}, {R(other->id), onOther, 1},
        {R(layer_->id), onOther, 0}, {Str("none"), onMain, 0}, {R(12345), onMain, 0},
    };
    for (Case& c : cases) {
        // The rows have no label, so a failure prints the row's index, found by subtracting the
        // start of the table.
        EXPECT_EQ(NumOf(Call("layer_tile_exists", {c.layer, R(c.id)})), c.expected) << &c - cases;
    }
    // One argument: any element of the target room, on any layer.
    EXPECT_EQ(Num("layer_tile_exists", {double(onOther)}), 1);
    // With the layer left out, an id that names no element is the one way to get 0.
    EXPECT_EQ(Num("layer_tile_exists", {12345}), 0);
    // Unknown layers warn only when creating.
    EXPECT_EQ(TakeOutput(), "");
    EXPECT_EQ(NumOf(Call("layer_tile_create", {R(999), R(0), R(0), R(0), R(0), R(0), R(0), R(0)})), -1);
    EXPECT_EQ(TakeOutput(), "layer_tile_create() - could not find specified layer in current room\n");
}

TEST_F(LayerTiles, ARefusedCreateArgumentLeavesNoTileBehind) {
    // The argument readers' errors end the call, as the script runtime's do.
    const CoreRaiseHook saved = Core_RaiseErrorHook();
    // Passes a reader's message on to VM_RaiseError, which ends the call and lets RaisedMessage
    // catch it. The "%s" keeps percent signs inside the message from being read as a format.
    Core_SetRaiseErrorHook([](const char* message) { VM_RaiseError("%s", message); });
    // Taken before the call. An equal count afterwards means that no tile was left taken from the
    // pool by the call that broke off.
    const int32_t free = LayerPool_FreeCount(LAYER_ELEMENT_TILE);
    const std::string raised = RaisedMessage(
        [] { NumOf(Call("layer_tile_create", {Str("main"), R(0), R(0), Str("spr"), R(0), R(0), R(0), R(0)})); });
    // The hook is global, so it goes back before the checks.
    Core_SetRaiseErrorHook(saved);
    // Arguments are counted from 1 in the message, so the sprite, given here as the string "spr",
    // is number 4.
    EXPECT_NE(raised.find("argument 4 incorrect type"), std::string::npos) << raised;
    EXPECT_EQ(LayerPool_FreeCount(LAYER_ELEMENT_TILE), free);
    EXPECT_EQ(layer_->elementCount, 0);
}

// The same rule for the sprite, background and tilemap built-ins: an error that ends the call
// while arguments are read must leave neither a taken pool entry nor an element on the layer.
TEST_F(LayerTiles, ARefusedArgumentOfAnyElementCreateLeavesItsPoolAsItWas) {
    const CoreRaiseHook saved = Core_RaiseErrorHook();
    Core_SetRaiseErrorHook([](const char* message) { VM_RaiseError("%s", message); });
    // The arguments come from a function without captures, so the table can hold a plain pointer,
    // and the values are built when the row runs. A built-in listed twice has the bad argument in
    // a different place.
    struct Case {
        const char* name;
        int32_t kind;
        std::vector<RValue> (*args)();
    } cases[] = {
        {"layer_sprite_create", LAYER_ELEMENT_SPRITE, [] { return std::vector<RValue>{Str("main"), R(0), R(0), Str("spr")}; }},
        {"layer_sprite_create", LAYER_ELEMENT_SPRITE, [] { return std::vector<RValue>{Str("main"), Str("x"), R(0), R(0)}; }},
        {"layer_background_create", LAYER_ELEMENT_BACKGROUND, [] { return std::vector<RValue>{Str("main"), Str("spr")}; }},
        {"layer_tilemap_create", LAYER_ELEMENT_TILEMAP,
         [] { return std::vector<RValue>{Str("main"), R(0), R(0), Str("set"), R(2), R(2)}; }},
        {"layer_tilemap_create", LAYER_ELEMENT_TILEMAP,
         [] { return std::vector<RValue>{Str("main"), R(0), Str("y"), R(0), R(2), R(2)}; }},
    };
    for (const Case& c : cases) {
        // Every kind has its own free count, and it is taken anew for each row, so one row cannot
        // hide what another left behind.
        const int32_t free = LayerPool_FreeCount(c.kind);
        const std::string raised = RaisedMessage([&] { NumOf(Call(c.name, c.args())); });
        EXPECT_NE(raised.find("incorrect type"), std::string::npos) << c.name << ": " << raised;
        EXPECT_EQ(LayerPool_FreeCount(c.kind), free) << c.name << " " << &c - cases;
        EXPECT_EQ(layer_->elementCount, 0) << c.name;
    }
    Core_SetRaiseErrorHook(saved);
}

// The target room index decides where layers are looked up, where the tile goes and where the
// getters search.
TEST_F(LayerTiles, ANewTileInAnotherTargetRoomIsMadeThereAndNotHere) {
    Room_SetTargetRoomIndex(0);
    CRoom* asset = Room_GetAsset(0);
    // Made on the stored room itself, so "far" can be found while room 0 is the target, and "main"
    // of the current room cannot.
    RoomLayer* far = asset->CreateLayer(0, "Far", LAYER_CLASS_ROOM);
    EXPECT_EQ(Create(Str("main")), -1);  // the current room's layer is not the target's
    EXPECT_EQ(TakeOutput(), "layer_tile_create() - could not find specified layer in current room\n");
    const int32_t id = Create(Str("far"), 3, 4);
    // Looked up through the stored room, because the Tile helper searches the current one.
    EXPECT_EQ(asset->FindElementById(id)->layer, far);
    EXPECT_EQ(Num("layer_tile_get_x", {double(id)}), 3);
    EXPECT_EQ(Num("layer_tile_exists", {double(id)}), 1);
    Room_SetTargetRoomIndex(-1);
    // The id is unchanged, but the built-ins search the current room again, so x is the default 0
    // and not the 3 read before.
    EXPECT_EQ(Num("layer_tile_get_x", {double(id)}), 0);
    EXPECT_EQ(Num("layer_tile_exists", {double(id)}), 0);
}

}  // namespace

}  // namespace layer_tile_tests
