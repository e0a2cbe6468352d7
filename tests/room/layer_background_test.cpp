// Background elements through their built-ins on a running room: the
// values of new and unknown elements, frames wrapped by the sprite, the
// sprite argument's reading, finding a layer's background, destroying,
// and the count errors.
#include <gmock/gmock.h>

#include "layer_builtins_support.h"
#include "tests/sprite/sprite_test_data.h"

namespace layer_background_tests {

namespace {

using namespace layertest;

// Calls the background-element built-ins by name, as a script would, and checks what they answer,
// what they store and which errors they raise. The fixture loads a sprite under index 0, Create
// puts elements that use it on the layer "main", and the tests pass the returned ids to setters
// and getters. Most checks go through the built-ins; the search and removal test also reaches into
// the room to name elements and to apply the pending removals. The constant is the reference type
// expected when a sprite value is packed or unpacked.
constexpr uint32_t kSprite = 0x1000001;

// Sprite 0 has four frames.
class LayerBackgrounds : public LayerBuiltinsTest {
protected:
    // The base fixture goes first, then the sprite is loaded. A failed load is fatal, so
    // googletest skips the test body instead of running it without the four frames that the
    // wrapping cases count on.
    void SetUp() override {
        LayerBuiltinsTest::SetUp();
        databuild::Sprite four;
        four.name = "spr_four";
        // Each frame is 2 x 2 pixels of four bytes, hence the 16 bytes.
        four.frames.assign(4, databuild::Image{2, 2, std::vector<uint8_t>(16, 255)});
        ASSERT_NE(LoadOneSprite(four, 0, &file_), nullptr);
    }
    void TearDown() override {
        LayerBuiltinsTest::TearDown();
        UnloadSpriteData();
    }
    // Takes the layer as a name or as an id and hands back the new element's id. Sprite 0 is the
    // default, so elements have four frames unless a test changes the sprite.
    int32_t Create(RValue layer, double sprite = 0) {
        return int32_t(NumOf(Call("layer_background_create", {layer, R(sprite)})));
    }

    // A member, so the bytes filled in by the load outlive SetUp and last as long as the test.
    std::vector<uint8_t> file_;
};

TEST_F(LayerBackgrounds, UnknownIdsAnswerTheDefaultsAndNewElementsTheirOwn) {
    const int32_t id = Create(Str("main"));
    struct Case {
        const char* getter;
        double unknown, created;
    } cases[] = {
        {"layer_background_get_visible", 1, 1}, {"layer_background_get_htiled", 0, 0},
        {"layer_background_get_vtiled", 0, 0},  {"layer_background_get_stretch", 0, 0},
        {"layer_background_get_xscale", 1, 1},  {"layer_background_get_yscale", 1, 1},
        {"layer_background_get_blend", 0, 4294967295.0}, {"layer_background_get_alpha", 0, 1},
        {"layer_background_get_index", -1, 0},  {"layer_background_get_speed", 0, 1},
    };
    // Each getter is asked twice, since the two answers can differ: alpha is 0 for the unknown id
    // 999 but 1 for a new element, and the index is -1 against 0.
    for (const Case& c : cases) {
        EXPECT_EQ(Num(c.getter, {999}), c.unknown) << c.getter;
        EXPECT_EQ(Num(c.getter, {double(id)}), c.created) << c.getter;
    }
    EXPECT_EQ(RefOf(Call("layer_background_get_sprite", {R(999)}), kSprite), -1);
    EXPECT_EQ(RefOf(Call("layer_background_get_sprite", {R(id)}), kSprite), 0);
    // An element of another kind is no background.
    const int32_t sprite = int32_t(NumOf(Call("layer_sprite_create", {Str("main"), R(0), R(0), R(0)})));
    EXPECT_EQ(Num("layer_background_get_xscale", {double(sprite)}), 1);
    // The setter answers -1 here just as it does on success, so the next line reads the sprite
    // element's alpha to show it stayed 1.
    EXPECT_EQ(Num("layer_background_alpha", {double(sprite), 0.5}), -1);
    EXPECT_EQ(Num("layer_sprite_get_alpha", {double(sprite)}), 1);
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(LayerBackgrounds, SettersStoreWhatTheGettersRead) {
    const int32_t id = Create(R(layer_->id));
    // Value and expected differ where the setter converts. 0.6 reads back as true and 0.5 as
    // false, a blend of -1 becomes the unsigned 32-bit 4294967295, and the y scale is held as a
    // float, so it equals 0.1f and not the double 0.1. With four frames, 9 wraps to 1 and -4.5 to
    // -4.5 + 8 = 3.5, the fraction kept.
    struct Case {
        const char* setter;
        double value;
        const char* getter;
        double expected;
    } cases[] = {
        {"layer_background_visible", 0, "layer_background_get_visible", 0},
        {"layer_background_htiled", 1, "layer_background_get_htiled", 1},
        {"layer_background_vtiled", 0.6, "layer_background_get_vtiled", 1},
        {"layer_background_stretch", 0.5, "layer_background_get_stretch", 0},
        {"layer_background_xscale", -3, "layer_background_get_xscale", -3},
        {"layer_background_yscale", 0.1, "layer_background_get_yscale", 0.1f},
        {"layer_background_blend", -1, "layer_background_get_blend", 4294967295.0},
        {"layer_background_alpha", 2, "layer_background_get_alpha", 2},  // not clamped
        {"layer_background_speed", -0.5, "layer_background_get_speed", -0.5},
        // Frames wrap into the sprite's four, negative ones from the end.
        {"layer_background_index", -1, "layer_background_get_index", 3},
        {"layer_background_index", 9, "layer_background_get_index", 1},
        {"layer_background_index", 2.5, "layer_background_get_index", 2.5},
        {"layer_background_index", -4.5, "layer_background_get_index", 3.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Num(c.setter, {double(id), c.value}), -1) << c.setter;
        EXPECT_EQ(Num(c.getter, {double(id)}), c.expected) << c.setter << " " << c.value;
    }
    // Without a sprite the frame is stored as given.
    Num("layer_background_sprite", {double(id), 77});
    // Wrapping by four frames would have given -6.25 + 8 = 1.75, so reading -6.25 back shows that
    // no wrap took place.
    Num("layer_background_index", {double(id), -6.25});
    EXPECT_EQ(Num("layer_background_get_index", {double(id)}), -6.25);
}

TEST_F(LayerBackgrounds, TheSpriteIsReadAsASpriteReferenceUnderEitherName) {
    const int32_t id = Create(Str("main"));
    // A frame other than the initial 0, so the last check can tell a kept frame from a reset one.
    Num("layer_background_index", {double(id), 2});
    for (const char* name : {"layer_background_sprite", "layer_background_change"}) {
        RValue ref{};
        // Index 55 is not a sprite this fixture loads; the reference is accepted on its type
        // alone.
        ref.v64 = RValue_MakeRef(kSprite, 55);
        ref.kind = VALUE_REF;
        EXPECT_EQ(NumOf(Call(name, {R(id), ref})), -1);
        EXPECT_EQ(RefOf(Call("layer_background_get_sprite", {R(id)}), kSprite), 55) << name;
        Num(name, {double(id), 6});  // a number: unchecked
        EXPECT_EQ(RefOf(Call("layer_background_get_sprite", {R(id)}), kSprite), 6) << name;
        // Undefined and references of another type are refused and store -1.
        RValue layerRef{};
        // Same packing as the sprite reference above but with another type, so only the type can
        // cause the refusal.
        layerRef.v64 = RValue_MakeRef(0x8000006, 1);
        layerRef.kind = VALUE_REF;
        RValue undefined{};
        RValue_InitUndefined(&undefined);
        for (RValue wrong : {layerRef, undefined}) {
            // ElementsAre with one matcher demands exactly one error per call. The argument number
            // counts from one: the id is 1, the sprite 2.
            EXPECT_THAT(ArgumentErrors([&] { Call(name, {R(id), wrong}); }),
                        testing::ElementsAre(testing::HasSubstr("argument 2 incorrect type")));
            EXPECT_EQ(RefOf(Call("layer_background_get_sprite", {R(id)}), kSprite), -1) << name;
        }
    }
    // The frame was kept through every change.
    EXPECT_EQ(Num("layer_background_get_index", {double(id)}), 2);
}

TEST_F(LayerBackgrounds, FindingCreatingAndDestroying) {
    // No element named like the layer: the last background of the list.
    const int32_t first = Create(Str("main"));
    // Layer names match without regard to case, so this lands on the same layer as the first.
    const int32_t second = Create(Str("MAIN"));
    EXPECT_EQ(NumOf(Call("layer_background_get_id", {Str("main")})), first);  // created in front
    // The element named like the layer, when it is a background.
    static_cast<LayerElement*>(room_.FindElementById(first))->name = "main";
    EXPECT_EQ(NumOf(Call("layer_background_get_id", {Str("main")})), first);
    // Cleared so that only the second element carries the layer's name in the next check.
    static_cast<LayerElement*>(room_.FindElementById(first))->name = nullptr;
    static_cast<LayerElement*>(room_.FindElementById(second))->name = "MAIN";
    // Without the name the answer would be the first element, the last of the list, so this shows
    // that the name wins, again ignoring case.
    EXPECT_EQ(Num("layer_background_get_id", {double(layer_->id)}), second);
    // Named like the layer but a sprite element: back to the last background.
    const int32_t sprite = int32_t(NumOf(Call("layer_sprite_create", {Str("main"), R(0), R(0), R(0)})));
    static_cast<LayerElement*>(room_.FindElementById(sprite))->name = "Main";
    // The second background still has a matching name, yet the first is returned: the search stops
    // at the sprite element and does not go on to another match.
    EXPECT_EQ(Num("layer_background_get_id", {double(layer_->id)}), first);
    EXPECT_EQ(NumOf(Call("layer_background_get_id", {Str("nowhere")})), -1);
    EXPECT_EQ(TakeOutput(), "");

    EXPECT_EQ(Num("layer_background_exists", {double(layer_->id), double(second)}), 1);
    EXPECT_EQ(Num("layer_background_exists", {double(layer_->id), double(sprite)}), 0);
    // Creating on an unknown layer raises an error, whereas the search above just answers -1.
    EXPECT_EQ(RaisedMessage([this] { Create(Str("nowhere")); }),
              "layer_background_create() - could not find specified layer in current room");

    // Destroyed in the current room: gone for these built-ins at once,
    // removed after the phase; a sprite element's id destroys it too.
    Num("layer_background_destroy", {double(second)});
    EXPECT_EQ(Num("layer_background_exists", {double(layer_->id), double(second)}), 0);
    Num("layer_background_destroy", {double(sprite)});
    // Both destroy calls are queued, the background's and the sprite element's. Applying the queue
    // is what makes the lookups by id below return null.
    EXPECT_EQ(Room_PendingElementRemovals(), 2);
    Room_ApplyLayerElementRemovals();
    EXPECT_EQ(room_.FindElementById(second), nullptr);
    EXPECT_EQ(room_.FindElementById(sprite), nullptr);
    EXPECT_EQ(Num("layer_background_get_id", {double(layer_->id)}), first);
}

TEST_F(LayerBackgrounds, WrongCountsRaise) {
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* reported;
    } cases[] = {
        {"layer_background_create", {0}, "layer_background_create"},
        {"layer_background_destroy", {}, "layer_background_destroy"},
        {"layer_background_exists", {0, 0, 0}, "layer_background_exists"},
        {"layer_background_get_id", {}, "layer_background_get_id"},
        {"layer_background_htiled", {0}, "layer_background_htiled"},
        {"layer_background_index", {0}, "layer_background_index"},
        {"layer_background_change", {0}, "layer_background_sprite"},  // one built-in, two names
        {"layer_background_get_stretch", {}, "layer_background_get_stretch"},
        {"layer_background_get_sprite", {0, 0}, "layer_background_get_sprite"},
    };
    // The expected message is built from the reported name, which differs from the called one for
    // layer_background_change.
    for (const Case& c : cases) {
        EXPECT_EQ(RaisedMessage([&c] { Num(c.name, c.args); }),
                  std::string(c.reported) + "() - wrong number of arguments")
            << c.name;
    }
    // With errors suppressed the calls return, which exposes their fallback values. A getter
    // without arguments gives -1, not the 1 that an unknown id gets for visible.
    g_VMErrorState.suppressed = true;
    EXPECT_EQ(Num("layer_background_get_visible", {}), -1);
    EXPECT_EQ(Num("layer_background_exists", {}), 0);
    EXPECT_EQ(RefOf(Call("layer_background_get_sprite", {}), kSprite), -1);
    // The flag is global, so it is put back for the tests that follow; the EXPECT checks above do
    // not return early, so this line is reached even when one fails.
    g_VMErrorState.suppressed = false;
}

}  // namespace

}  // namespace layer_background_tests
