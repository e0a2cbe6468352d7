// Text elements through their built-ins on a running room: defaults of
// new and unknown elements, every setter read back, alignments cut to a
// byte, the font check, replacing the text of an element loaded with its
// room, creating, finding and destroying, the count errors, the unchecked
// built-ins' short calls, and elements laid out by a UI layer.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "layer_builtins_support.h"
#include "runner/gfx/text/font_table.h"
#include "tests/sprite/sprite_test_data.h"

namespace layer_text_tests {

namespace {

using namespace layertest;
using namespace roomtest;

// Runs the text element built-ins by name and compares their answers, raised messages and captured
// output with the fields of the element behind them. The fixture puts a one-font table on top of
// the room and layer of its base class, so that font 0 passes the font check and font 1 fails it.
// An element is made through a built-in or loaded with a stored room, then addressed by its id.
// Several tests change globals: the current room, the target room, the error suppression flag or
// the element services. They set these back by hand before they end, because later tests share
// them.
constexpr uint32_t kFontRef = 0x1000006;

// One font (index 0, a sprite font) in the font table.
class LayerTexts : public LayerBuiltinsTest {
protected:
    // The order matters: the base class comes first, then sprite 0 is loaded, and then the font
    // table starts and takes its font from that sprite. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override {
        LayerBuiltinsTest::SetUp();
        databuild::Sprite glyphs;
        glyphs.name = "spr_glyphs";
        // Two frames of 2 by 2 pixels at four bytes a pixel, hence 16 bytes per frame, all set to
        // 255.
        glyphs.frames.assign(2, databuild::Image{2, 2, std::vector<uint8_t>(16, 255)});
        ASSERT_NE(LoadOneSprite(glyphs, 0, &file_), nullptr);
        Font_Init();
        // The answer has to be index 0, since Create passes 0 as the font of the elements it
        // makes.
        ASSERT_EQ(Font_AddSprite(0, 'a', true, 1), 0);
    }
    // The font table is shut down before the sprite data it was built from is unloaded.
    void TearDown() override {
        LayerBuiltinsTest::TearDown();
        Font_Shutdown();
        UnloadSpriteData();
    }
    // Makes an element with font 0 and answers its id. The layer may be a name or an id, as the
    // built-in takes both. The default text "hello" is what the test of the defaults expects to
    // read back.
    int32_t Create(RValue layer, double x = 0, double y = 0, const char* text = "hello") {
        return int32_t(NumOf(Call("layer_text_create", {layer, R(x), R(y), R(0), Str(text)})));
    }
    // Looks in room_ and checks the kind before the cast, so an unknown id or an element of
    // another kind gives null. Ids in another room are not found here.
    LayerTextElement* Element(int32_t id) {
        LayerElement* e = room_.FindElementById(id);
        return e != nullptr && e->kind == LAYER_ELEMENT_TEXT ? static_cast<LayerTextElement*>(e) : nullptr;
    }
    // Takes over the value: the characters are copied out before RValue_Free, because the string
    // may go with the value. A result of another kind becomes a marker text, so the comparison
    // fails with something readable.
    static std::string TextOf(RValue v) {
        std::string text = RValue_Kind(&v) == VALUE_STRING && v.str && v.str->text ? v.str->text : "<not a string>";
        RValue_Free(&v);
        return text;
    }

    // A member rather than a local of SetUp, so the buffer given to LoadOneSprite lasts as long as
    // the test.
    std::vector<uint8_t> file_;
};

// One table holds what a getter answers for an id nobody has and for a fresh element. The layer is
// named "MAIN" here, which shows that letter case does not matter in the lookup.
TEST_F(LayerTexts, UnknownIdsAnswerTheDefaultsAndNewElementsTheirOwn) {
    const int32_t id = Create(Str("MAIN"), 12.5, -34);
    struct Case {
        const char* getter;
        double unknown, created;
    } cases[] = {
        {"layer_text_get_x", 0, 12.5},          {"layer_text_get_y", 0, -34},
        {"layer_text_get_xscale", 1, 1},        {"layer_text_get_yscale", 1, 1},
        {"layer_text_get_angle", 0, 0},         {"layer_text_get_blend", 16777215, 16777215},
        {"layer_text_get_alpha", 1, 1},         {"layer_text_get_xorigin", 0, 0},
        {"layer_text_get_yorigin", 0, 0},       {"layer_text_get_origin", 0, 0},
        {"layer_text_get_halign", 0, 0},        {"layer_text_get_valign", 0, 0},
        {"layer_text_get_charspacing", 0, 0},   {"layer_text_get_linespacing", 0, 0},
        {"layer_text_get_paragraphspacing", 0, 0}, {"layer_text_get_framew", -1, -1},
        {"layer_text_get_frameh", -1, -1},      {"layer_text_get_wrap", 0, 0},
        {"layer_text_get_wrapmode", 0, 0},      {"layer_text_get_text", 0, -1},
        {"layer_text_get_font", 0, -1},
    };
    for (const Case& c : cases) {
        RValue unknown = Call(c.getter, {R(999)});
        // The kind is checked as well as the number: for an unknown id the text and font getters
        // answer a plain real 0, not a string or a reference.
        EXPECT_EQ(RValue_Kind(&unknown), VALUE_REAL) << c.getter;
        EXPECT_EQ(NumOf(unknown), c.unknown) << c.getter;
        // The created value -1 skips the numeric comparison. Text and font need this, as they
        // answer a string and a reference; both are compared after the loop.
        if (c.created != -1) {
            EXPECT_EQ(Num(c.getter, {double(id)}), c.created) << c.getter;
        }
    }
    EXPECT_EQ(TextOf(Call("layer_text_get_text", {R(id)})), "hello");
    EXPECT_EQ(RefOf(Call("layer_text_get_font", {R(id)}), kFontRef), 0);
    // Setters of an unknown id change nothing and answer their default.
    EXPECT_EQ(Num("layer_text_angle", {999, 2}), -1);
    // Alignment and position setters answer 0 where the angle setter answers -1, the same split as
    // in the answer column of the setter table in the next test.
    EXPECT_EQ(Num("layer_text_halign", {999, 2}), 0);
    EXPECT_EQ(Num("layer_text_x", {999, 2}), 0);
    EXPECT_EQ(Num("layer_text_exists", {double(layer_->id), 999}), 0);
    EXPECT_EQ(TakeOutput(), "");
}

// Every row sets a value and reads it back on the same element, so a second row for one setter, as
// with blend, overwrites the first.
TEST_F(LayerTexts, SettersStoreWhatTheGettersRead) {
    const int32_t id = Create(R(layer_->id));
    // The answer is what the setter itself returns, and expected is what the getter reads
    // afterwards. They differ where the value is converted: 8.9 is cut to 8, blend -1 reads back
    // as the unsigned 4294967295, 258 (0x102) keeps its low byte 2, and -255 (0xFFFFFF01) keeps 1.
    struct Case {
        const char* setter;
        double value;
        const char* getter;
        double expected, answer;
    } cases[] = {
        {"layer_text_x", -7.5, "layer_text_get_x", -7.5, 0},
        {"layer_text_y", 1e6, "layer_text_get_y", 1e6, 0},
        {"layer_text_xscale", -2, "layer_text_get_xscale", -2, 0},
        {"layer_text_yscale", 0.1, "layer_text_get_yscale", 0.1f, 0},  // single precision
        {"layer_text_angle", 370, "layer_text_get_angle", 370, -1},
        {"layer_text_blend", -1, "layer_text_get_blend", 4294967295.0, -1},
        {"layer_text_blend", 0x00FF00, "layer_text_get_blend", 0x00FF00, -1},
        {"layer_text_alpha", 0.5, "layer_text_get_alpha", 0.5, -1},
        {"layer_text_xorigin", 3, "layer_text_get_xorigin", 3, -1},
        {"layer_text_yorigin", -4, "layer_text_get_yorigin", -4, -1},
        {"layer_text_origin", 8.9, "layer_text_get_origin", 8, -1},
        {"layer_text_halign", 258, "layer_text_get_halign", 2, 0},  // the low byte
        {"layer_text_valign", -255, "layer_text_get_valign", 1, 0},
        {"layer_text_charspacing", 1.5, "layer_text_get_charspacing", 1.5, -1},
        {"layer_text_linespacing", -2, "layer_text_get_linespacing", -2, -1},
        {"layer_text_paragraphspacing", 6, "layer_text_get_paragraphspacing", 6, -1},
        {"layer_text_framew", 120.75, "layer_text_get_framew", 120.75, -1},
        {"layer_text_frameh", 40, "layer_text_get_frameh", 40, -1},
        {"layer_text_wrap", 0.6, "layer_text_get_wrap", 1, -1},
        {"layer_text_wrapmode", 1, "layer_text_get_wrapmode", 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Num(c.setter, {double(id), c.value}), c.answer) << c.setter;
        EXPECT_EQ(Num(c.getter, {double(id)}), c.expected) << c.setter;
    }
    // The alignments come back as int32 values.
    RValue halign = Call("layer_text_get_halign", {R(id)});
    // The numeric comparison in the loop would pass for a real 2 too, so the kind is looked at
    // separately.
    EXPECT_EQ(RValue_Kind(&halign), VALUE_INT32);
    EXPECT_EQ(halign.v32, 2);
    RValue_Free(&halign);
    // A number is accepted as the text and stored in its written form, so 42 reads back as the
    // string "42".
    EXPECT_EQ(Num("layer_text_text", {double(id), 42}), 0);
    EXPECT_EQ(TextOf(Call("layer_text_get_text", {R(id)})), "42");
    // The field itself already holds 2 after 258 was given, so the cut happens when storing and
    // not in the getter.
    EXPECT_EQ(Element(id)->halign, 2);
    EXPECT_EQ(TakeOutput(), "");
}

// A font index is compared with the size of the font table. With one font, 0 is the sole valid
// index and 1 is the first one outside.
TEST_F(LayerTexts, TheFontIsCheckedOnCreationAndOnlyForAFoundElement) {
    const int32_t id = Create(Str("main"));
    const std::string outside = "argument 2 invalid reference to (font) - requested 1 max is 1";
    const std::vector<std::string> raised = ArgumentErrors([id] { Num("layer_text_font", {double(id), 1}); });
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_NE(raised[0].find(outside), std::string::npos) << raised[0];
    // The element is looked up before the font is checked, so a bad font for an unknown id raises
    // nothing.
    EXPECT_TRUE(ArgumentErrors([] { Num("layer_text_font", {999, 1}); }).empty());
    EXPECT_TRUE(ArgumentErrors([id] { Num("layer_text_font", {double(id), 0}); }).empty());
    EXPECT_EQ(RefOf(Call("layer_text_get_font", {R(id)}), kFontRef), 0);
    // A font reference is taken as well as a number; -1 is refused.
    RValue ref{};
    // The reference is built by hand from its type and index 0. The kind is set on the next line,
    // since v64 carries just the payload.
    ref.v64 = RValue_MakeRef(kFontRef, 0);
    ref.kind = VALUE_REF;
    EXPECT_TRUE(ArgumentErrors([&] { NumOf(Call("layer_text_create", {Str("main"), R(1), R(2), ref, Str("x")})); })
                    .empty());
    EXPECT_EQ(ArgumentErrors([] { NumOf(Call("layer_text_create", {Str("main"), R(1), R(2), R(-1), Str("x")})); })
                  .size(),
              1u);
}

// Text loaded with a room points into the game data, while text set later lives in the element's
// textCopy. The two must stay apart: a replacement may free the copy but never the loaded
// characters.
TEST_F(LayerTexts, ReplacingTheTextOfAnElementLoadedWithItsRoomFreesOnlyCopies) {
    databuild::RoomDescription r;
    r.name = "rm_texts";
    databuild::LayerRecord assets;
    assets.name = "Texts";
    assets.id = 9;
    assets.type = databuild::LAYER_TYPE_ASSETS;
    databuild::TextItem item;
    item.name = "title";
    item.text = "Заголовок";
    item.font = 0;
    assets.texts = {item};
    r.layers = {assets};
    Load({}, {r}, {0});
    // A second room gets its layers copied from the stored one, so the test can change the copy
    // and then look at the original.
    CRoom running;
    running.CopyLayersFrom(*Room_GetAsset(0));
    // The built-ins now work on this local room. The pointer has to go back to room_ before the
    // local is destroyed.
    Room_Current = &running;
    const int32_t id = int32_t(NumOf(Call("layer_text_get_id", {Str("texts"), Str("TITLE")})));
    LayerTextElement* e = static_cast<LayerTextElement*>(running.FindElementById(id));
    ASSERT_NE(e, nullptr);
    // The raw pointer is kept so that the test can read the loaded characters again after the
    // element has moved on to other text.
    const char* loaded = e->text;
    // Without this the later checks would prove nothing, as they depend on the text lying inside
    // the game data.
    ASSERT_TRUE(DataFile_ContainsPointer(loaded));
    EXPECT_EQ(Num("layer_text_text", {double(id), 1}), 0);
    EXPECT_NE(e->text, loaded);
    // After a replacement the text pointer and the owned copy are the same address; the getter and
    // the next replacement work from there.
    EXPECT_EQ(e->text, e->textCopy.get());
    NumOf(Call("layer_text_text", {R(id), Str("второй")}));  // the first copy freed
    NumOf(Call("layer_text_text", {R(id), Str("второй")}));  // the same text again
    EXPECT_EQ(TextOf(Call("layer_text_get_text", {R(id)})), "второй");
    EXPECT_STREQ(loaded, "Заголовок") << "the game data's text is left as it was";
    // The stored room has its own element, so setting the text in the running room must not show
    // up in it.
    RoomLayer* assetLayer = Room_GetAsset(0)->FindLayerById(9);
    EXPECT_STREQ(static_cast<LayerTextElement*>(assetLayer->first)->text, "Заголовок");
    // With the room's asset as the target, a destroy removes at once (the
    // loaded text is not freed).
    const int32_t assetId = assetLayer->first->id;
    Room_SetTargetRoomIndex(0);
    EXPECT_EQ(Num("layer_text_destroy", {double(assetId)}), -1);
    // Nothing is queued, unlike a destroy in the current room, where the element waits for
    // Room_ApplyLayerElementRemovals.
    EXPECT_EQ(Room_PendingElementRemovals(), 0);
    EXPECT_EQ(Room_GetAsset(0)->FindElementById(assetId), nullptr);
    EXPECT_STREQ(loaded, "Заголовок");
    Room_SetTargetRoomIndex(-1);
    // Room_Current leaves the local room before its layers are cleared and it goes out of scope.
    Room_Current = &room_;
    running.ClearLayers();
}

// Follows elements from creation on two layers through lookup by name to the queued removal. The
// later counts depend on the earlier steps, so the order of the blocks matters.
TEST_F(LayerTexts, CreatingFindingAndDestroying) {
    RoomLayer* other = room_.CreateLayer(5, "Other", LAYER_CLASS_ROOM);
    const int32_t first = Create(Str("main"));
    const int32_t onOther = Create(R(other->id));
    EXPECT_NE(first, onOther);
    ASSERT_NE(Element(first), nullptr);
    EXPECT_EQ(Element(first)->layer, layer_);
    EXPECT_EQ(Num("layer_text_exists", {double(layer_->id), double(first)}), 1);
    // The element exists, but on the other layer; the built-in wants both the layer and the id to
    // match.
    EXPECT_EQ(Num("layer_text_exists", {double(layer_->id), double(onOther)}), 0);
    EXPECT_EQ(NumOf(Call("layer_text_exists", {Str("other"), R(onOther)})), 1);
    // A missing layer is raised as an error here, so RaisedMessage catches it and Create never
    // gets an id.
    EXPECT_EQ(RaisedMessage([this] { Create(Str("nowhere")); }),
              "layer_textitem_create() - could not find specified layer in current room\n");
    EXPECT_EQ(RaisedMessage([] { Num("layer_text_create", {0, 0, 0, 0}); }),
              "layer_textitem_create() - wrong number of arguments");

    // The element owns a copy of the text it was given.
    RValue text = Str("copied");
    const double made = NumOf(Call("layer_text_create", {Str("main"), R(0), R(0), R(0), text}));
    EXPECT_STREQ(Element(int32_t(made))->text, "copied");
    EXPECT_EQ(Element(int32_t(made))->text, Element(int32_t(made))->textCopy.get());

    // Finding by name ends at the first element of that name, whatever its kind.
    Element(first)->name = "Label";
    EXPECT_EQ(NumOf(Call("layer_text_get_id", {Str("Main"), Str("label")})), first);
    // Built by hand instead of through a built-in, so that it can be linked in front of the text
    // element that has the same name.
    auto* sprite = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
    sprite->id = Layer_NextElementId();
    sprite->name = "LABEL";
    room_.LinkElement(layer_, sprite, false);  // in front
    // The search meets the sprite first and stops there with -1, although a text element called
    // "Label" lies behind it.
    EXPECT_EQ(NumOf(Call("layer_text_get_id", {Str("Main"), Str("label")})), -1);
    EXPECT_EQ(NumOf(Call("layer_text_get_id", {Str("nowhere"), Str("label")})), -1);

    // Destroyed in the current room: missing in the same event, removed after
    // the phase; an id of another kind is destroyed all the same.
    EXPECT_EQ(Num("layer_text_destroy", {double(first)}), -1);
    EXPECT_EQ(Num("layer_text_exists", {double(layer_->id), double(first)}), 0);
    // The queued element is already treated like an unknown id: the getter gives its default of 1
    // and the setter gives its usual -1.
    EXPECT_EQ(Num("layer_text_get_alpha", {double(first)}), 1);
    EXPECT_EQ(Num("layer_text_alpha", {double(first), 0.5}), -1);
    Num("layer_text_destroy", {double(sprite->id)});
    // Two entries: the text element and the sprite that was destroyed by its id.
    EXPECT_EQ(Room_PendingElementRemovals(), 2);
    Room_ApplyLayerElementRemovals();
    EXPECT_EQ(room_.FindElementById(first), nullptr);
    // Applying the removals emptied the queue, and an id that names no element adds nothing to it.
    Num("layer_text_destroy", {12345});
    EXPECT_EQ(Room_PendingElementRemovals(), 0);

    EXPECT_EQ(TakeOutput(), "");
}

// Covers two families: built-ins that check their argument count first and raise, and the position
// and scale ones that go straight to reading their arguments.
TEST_F(LayerTexts, WrongCountsRaiseAndUncheckedCallsReadOnlyWhatIsGiven) {
    struct Case {
        const char* name;
        std::vector<double> args;
    } cases[] = {
        {"layer_text_destroy", {}},        {"layer_text_exists", {0}},       {"layer_text_get_id", {0, 1, 2}},
        {"layer_text_angle", {0}},         {"layer_text_blend", {}},         {"layer_text_font", {0}},
        {"layer_text_origin", {0, 1, 2}},  {"layer_text_text", {0}},         {"layer_text_halign", {0}},
        {"layer_text_wrap", {0}},          {"layer_text_wrapmode", {}},      {"layer_text_get_xscale", {}},
        {"layer_text_get_blend", {0, 0}},  {"layer_text_get_font", {}},      {"layer_text_get_text", {}},
        {"layer_text_get_valign", {}},     {"layer_text_get_wrap", {0, 1}},  {"layer_text_get_wrapmode", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RaisedMessage([&c] { Num(c.name, c.args); }), std::string(c.name) + "() - wrong number of arguments")
            << c.name;
    }
    // With errors suppressed a count error leaves the start value.
    g_VMErrorState.suppressed = true;
    // The start value is what the built-in answers before it has done any work: -1 for the blend
    // getter and for create, but 0 for the font getter.
    EXPECT_EQ(Num("layer_text_get_blend", {}), -1);
    EXPECT_EQ(Num("layer_text_get_font", {}), 0);
    EXPECT_EQ(Num("layer_text_create", {}), -1);
    // The flag is global, and the calls below need errors to be reported again.
    g_VMErrorState.suppressed = false;

    // The unchecked ones read a missing argument as undefined, which the
    // reader refuses; nothing past the arguments is read.
    const int32_t id = Create(Str("main"), 5, 6);
    // With just the id given, exactly one error is expected, for argument 2. With nothing given,
    // argument 1 must be among the errors, and others may come with it. The answer stays 0 both
    // times.
    for (const char* name : {"layer_text_x", "layer_text_y", "layer_text_xscale", "layer_text_yscale"}) {
        EXPECT_THAT(ArgumentErrors([&] { EXPECT_EQ(Num(name, {double(id)}), 0); }),
                    testing::ElementsAre(testing::HasSubstr("argument 2 incorrect type (undefined) expecting a Number")))
            << name;
        EXPECT_THAT(ArgumentErrors([&] { EXPECT_EQ(Num(name, {}), 0); }),
                    testing::Contains(testing::HasSubstr("argument 1 incorrect type (undefined) expecting a Number")))
            << name;
    }
    for (const char* name : {"layer_text_get_x", "layer_text_get_y"}) {
        EXPECT_THAT(ArgumentErrors([&] { EXPECT_EQ(Num(name, {}), 0); }),
                    testing::Contains(testing::HasSubstr("argument 1 incorrect type (undefined) expecting a Number")))
            << name;
    }
    EXPECT_EQ(Num("layer_text_x", {double(id), 8, 99}), 0);  // extra arguments ignored
    // Reads 8, so the setter took its second argument and the surplus 99 was ignored by the setter
    // and the getter alike.
    EXPECT_EQ(Num("layer_text_get_x", {double(id), 99}), 8);
}

// A probe in place of the UI layers: what was laid out again and changed.
struct UIProbe {
    // Static because the services are plain function pointers and carry no object with them. The
    // log therefore outlives a test and is cleared before use.
    static inline std::vector<std::string> calls;
    // Relayout writes through this without a check, so it has to be set before a position is
    // changed on the UI layer.
    static inline LayerTextElement* element = nullptr;
    static void Relayout(RoomLayer* layer) {
        calls.push_back("relayout " + std::to_string(layer->id));
        // The layout puts the element where its panel says.
        element->x = 40;
        element->y = 50;
    }
    // Takes the opaque pointer as a C string, which holds because the test hands out a char array.
    // The line reads name, change as a number, then the value with six decimals, for example
    // "label 2 2.000000".
    static void Change(void* uiElement, UIElementChange change, float value) {
        calls.push_back(std::string(static_cast<const char*>(uiElement)) + " " + std::to_string(int(change)) + " " +
                        std::to_string(value));
    }
};

// A scale is handed to the UI element as given. A position is laid out first and then handed on as
// the distance from the laid-out place: x 45 against 40 gives 5, and y 30 against 50 gives -20.
TEST_F(LayerTexts, OnAUILayerPositionAndScaleGoToTheUIElement) {
    RoomElementServices services{};
    services.relayoutUILayer = UIProbe::Relayout;
    services.changeUIElement = UIProbe::Change;
    // The services are a local of this test, so the registration is cleared at the end, before
    // they go out of scope.
    Room_SetElementServices(&services);
    UIProbe::calls.clear();
    RoomLayer* ui = room_.CreateLayer(-10, "Panel", LAYER_CLASS_GUI);
    const int32_t id = Create(R(ui->id), 10, 20);
    static char uiElement[] = "label";
    UIProbe::element = Element(id);
    Element(id)->uiElement = uiElement;

    EXPECT_EQ(Num("layer_text_xscale", {double(id), 2}), 0);
    EXPECT_EQ(Num("layer_text_get_xscale", {double(id)}), 1) << "the element's own scale is left alone";
    Num("layer_text_yscale", {double(id), 3});
    EXPECT_EQ(Num("layer_text_x", {double(id), 45}), 0);
    Num("layer_text_y", {double(id), 30});
    EXPECT_EQ(UIProbe::calls,
              (std::vector<std::string>{"label 2 2.000000", "label 3 3.000000", "relayout " + std::to_string(ui->id),
                                        "label 0 5.000000", "relayout " + std::to_string(ui->id),
                                        "label 1 -20.000000"}));
    // The layout's x and y stand; the element's own are not written.
    EXPECT_EQ(Num("layer_text_get_x", {double(id)}), 40);
    // The laid-out 50 is read, neither the 20 from creation nor the 30 that was asked for.
    EXPECT_EQ(Num("layer_text_get_y", {double(id)}), 50);

    // Without a UI element, or on a room layer, the plain fields change.
    UIProbe::calls.clear();
    // This one sits on the UI layer but has no UI element, so the setter writes the field and
    // calls no service.
    const int32_t plain = Create(R(ui->id));
    Num("layer_text_xscale", {double(plain), 2});
    EXPECT_EQ(Num("layer_text_get_xscale", {double(plain)}), 2);
    const int32_t onRoomLayer = Create(R(layer_->id));
    // The opposite case: a UI element is set, but the layer is a room layer. Both conditions are
    // needed before the services are used.
    Element(onRoomLayer)->uiElement = uiElement;
    Num("layer_text_x", {double(onRoomLayer), 7});
    EXPECT_EQ(Num("layer_text_get_x", {double(onRoomLayer)}), 7);
    EXPECT_TRUE(UIProbe::calls.empty());
    // The elements let go of the test's array before the fixture is torn down, and the services
    // are removed last.
    Element(id)->uiElement = nullptr;
    Element(onRoomLayer)->uiElement = nullptr;
    Room_SetElementServices(nullptr);
}

}  // namespace

}  // namespace layer_text_tests
