// The debug views through the real runner's start-up on the null window
// with the null graphics device, no service faked: the game's create event
// (authoring layer) makes a view with a section, a watch and a slider, and
// the tests drive the built-ins through the registry and the widgets with
// mouse input injected into the window, frame by frame.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <json-c/json.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/core/reference.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/gamedata/save_area.h"
#include "runner/imgui/debug_ref.h"
#include "runner/net/async_queue.h"
#include "runner/imgui/debug_views.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/variable_global.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"
#include "tests/support/solid_image.h"

namespace debug_views_harness_test {

// The one list of the game's functions. The macros below expand it into declarations, a name list
// and a table, so an event added here reaches all three, and its name must match the function
// defined further down.
#define VIEWS_MANIFEST(X) X(Event, vnl_Object_obj_views_Create_0)

VNL_MANIFEST_DECLARE(VIEWS_MANIFEST)
VNL_MANIFEST_NAMES(kViewsManifest, VIEWS_MANIFEST);

// These make the vnl_fn_ and vnl_var_ identifiers that the create event uses; a built-in or
// variable it names needs a line here first.
VNL_FUNC(dbg_view);
VNL_FUNC(dbg_section);
VNL_FUNC(dbg_watch);
VNL_FUNC(dbg_slider);
VNL_FUNC(ref_create);
VNL_VAR(level);
VNL_VAR(press_a);
VNL_VAR(press_b);

// One entry for each call of PressA or PressB, in call order. SetUp empties it, since it outlives
// a single test.
std::vector<std::string> g_presses;

// Records its letter and its argument, so a test can tell which function ran and with what. One
// argument of 0 gives "a:0.000000"; a call with another number of arguments gives "a:-1.000000".
RValue* PressA(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("press_a", self, other, result, argc, argv);
    g_presses.push_back("a:" + std::to_string(argc == 1 ? argv[0]->real : -1));
    return f.Return();
}
RValue* PressB(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("press_b", self, other, result, argc, argv);
    g_presses.push_back("b:" + std::to_string(argc == 1 ? argv[0]->real : -1));
    return f.Return();
}

// level = 0; press_a = method(PressA); press_b = method(PressB);
// dbg_view("Tools", true, 10, 30, 420, 320); dbg_section("Main");
// dbg_watch(ref_create(self, "level")); dbg_slider(ref_create(self, "level"), 0, 100);
void vnl_Object_obj_views_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_views_Create_0", self, other);
    f.Line(1);
    vnl::Set(f, vnl_var_level, 0);
    // The methods are kept in instance variables so that the tests can fetch them later by name
    // and hand them to buttons.
    vnl::Set(f, vnl_var_press_a, vnl::Method(f, PressA));
    vnl::Set(f, vnl_var_press_b, vnl::Method(f, PressB));
    f.Line(2);
    // The order matters: the section goes into the view just made, and the watch and the slider go
    // into that section.
    vnl::Call(f, vnl_fn_dbg_view, "Tools", true, 10, 30, 420, 320);
    vnl::Call(f, vnl_fn_dbg_section, "Main");
    f.Line(3);
    // The watch and the slider each get a reference of their own to the same variable. The watch
    // is made first, which is why the tests find it as the section's first control and the slider
    // as its last.
    vnl::Call(f, vnl_fn_dbg_watch, vnl::Call(f, vnl_fn_ref_create, vnl::Value(double(self->id)), "level"));
    vnl::Call(f, vnl_fn_dbg_slider, vnl::Call(f, vnl_fn_ref_create, vnl::Value(double(self->id)), "level"), 0, 100);
}

VNL_MANIFEST_TABLE(g_viewsTable, VIEWS_MANIFEST);

namespace {

// Passed to the run's constructor, so the descriptor that start-up receives carries this file's
// function table.
void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_viewsTable, int32_t(std::size(g_viewsTable)));
}

RValue Real(double x) {
    return RealArgument(x);
}
RValue Text(const char* text) {
    return TextArgument(text);
}
// A bool or real result as a number, the result released.
double Truth(RValue result) {
    // -1 for other kinds keeps an undefined result from passing as 0 or 1 in a comparison.
    const double value = RValue_Kind(&result) == VALUE_REAL || RValue_Kind(&result) == VALUE_BOOL ? result.real : -1;
    RValue_Free(&result);
    return value;
}
// Wraps an address the test already holds in the kind that the dbg_ constructors return, so that a
// view or control reached from C++ can be given to a delete or exists built-in.
RValue Pointer(void* address) {
    RValue value;
    value.ptr = address;
    value.flags = 0;
    value.kind = VALUE_PTR;
    return value;
}
// Gives a call a value of its own while the test keeps the original, to use again or to free
// itself.
RValue Copy(const RValue& value) {
    RValue copy;
    RValue_CopyConstruct(&copy, &value);
    return copy;
}

// Text the runner prints while Capture is installed as the console's sink. The font test searches
// it for a message.
std::vector<std::string> g_console;
void Capture(const char* text) {
    g_console.push_back(text);
}

// Starts the whole runner for each test with a one-object game, then lets the test alternate
// between built-in calls, made as the game's instance, and stepped frames. Rectangles, input and
// disabled states are results of a frame, so a test has to call Step between changing something
// and checking how it was drawn.
class DebugViewsRun : public ::testing::Test {
protected:
    DebugViewsRun() : run_(DescriptorInit) {}

    void SetUp() override {
        // Both lists are globals and would otherwise still hold the previous test's entries.
        g_presses.clear();
        g_console.clear();
        databuild::ObjectDescription object;
        object.name = "obj_views";
        object.events = {{0, 0, 0}};
        HarnessOptions options;
        options.nullGraphics = true;
        databuild::Description game = ManifestGameRun::Game(object, kViewsManifest, std::size(kViewsManifest));
        // The game's single sprite, so index 0 names it and 7 names nothing. Its two 16 by 12
        // frames matter to the sprite test: they give the frame number something to wrap around
        // and fix the shape that the drawn height is computed from.
        databuild::Sprite probe;
        probe.name = "spr_probe";
        probe.frames = {SolidImage(16, 12, 200, 40, 40), SolidImage(16, 12, 40, 200, 40)};
        game.sprites = std::vector<databuild::Sprite>{probe};
        options.gameData = databuild::Build(game);
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so the tests can use
        // window_ and self_ without checking them again.
        ASSERT_TRUE(run_.harness.Start(options));
        window_ = run_.harness.Window();
        ASSERT_NE(window_, nullptr);
        // Must follow Start, because the instance is made by the running game.
        self_ = ManifestGameRun::FirstInstance();
        ASSERT_NE(self_, nullptr);
        // Installed after start-up, so what start-up printed is not in g_console. The sink that
        // was there before is kept for TearDown.
        previousSink_ = Console_SetStdoutSink(Capture);
        Step(2);
    }
    // Puts the earlier sink back, so that Capture does not go on collecting text once the test is
    // over.
    void TearDown() override { Console_SetStdoutSink(previousSink_); }

    void Step(int32_t frames) { run_.harness.StepFrames(frames); }

    // Calls a built-in through the registry, as a script would, with the game's instance as self.
    // The result belongs to the test, which passes it to RealResult or Truth or frees it.
    RValue Call(const char* name, std::vector<RValue> args) { return CallReleasing(name, std::move(args), self_); }
    // A dbgref to a variable of the game's instance.
    RValue Ref(const char* variable) { return Call("ref_create", {Real(self_->id), Text(variable)}); }

    // Goes through variable_instance_set rather than writing to the instance directly, so the
    // value takes the same path as a script's write.
    void SetVariable(const char* name, RValue value) {
        RealResult(Call("variable_instance_set", {Real(self_->id), Text(name), value}));
    }
    // Gives -999 for text, undefined and other kinds that are not numbers, a value that none of
    // the expected results uses.
    double Variable(const char* name) {
        RValue value = InstanceVariable(self_, name);
        const double real = RValue_Kind(&value) == VALUE_REAL || RValue_Kind(&value) == VALUE_BOOL ? value.real : -999;
        RValue_Free(&value);
        return real;
    }

    // Rectangles are in ImGui's coordinates and window events are in pixels, so the position is
    // multiplied by the overlay's scale: at a scale of 2, x = 100 is sent as 200. The product is
    // cut to a whole pixel.
    void Mouse(WindowEventKind kind, float x, float y) {
        WindowEvent event;
        event.kind = kind;
        event.x = int32_t(x * g_DebugOverlayScale);
        event.y = int32_t(y * g_DebugOverlayScale);
        // A move carries no button; a press and a release both name button 1.
        event.button = kind == WindowEventKind::MouseMove ? 0 : 1;
        window_->Inject(event);
    }
    // Clicks the middle of the rectangle: for minX 10 and maxX 110 that is x = 60. Each event gets
    // a frame of its own because an ImGui button has to be hovered, then held, and reports its
    // press when the mouse is released over it.
    void Click(const DbgRect& rect) {
        // The rectangle comes from the last drawn frame, so a control that was never drawn has no
        // place to click. A fatal check in a helper leaves just the helper; the test itself goes
        // on.
        ASSERT_TRUE(rect.drawn);
        const float x = (rect.minX + rect.maxX) / 2, y = (rect.minY + rect.maxY) / 2;
        Mouse(WindowEventKind::MouseMove, x, y);
        Step(1);
        Mouse(WindowEventKind::MouseButtonDown, x, y);
        Step(1);
        Mouse(WindowEventKind::MouseButtonUp, x, y);
        Step(2);
    }
    // Presses at the widget's left end and drags to the fraction of its width.
    void Drag(const DbgRect& rect, float fraction) {
        ASSERT_TRUE(rect.drawn);
        const float y = (rect.minY + rect.maxY) / 2;
        // Two units in from the edge, so that the press lands inside the widget and not on its
        // border.
        Mouse(WindowEventKind::MouseMove, rect.minX + 2, y);
        Step(1);
        Mouse(WindowEventKind::MouseButtonDown, rect.minX + 2, y);
        Step(1);
        // For a widget from 100 to 300, a fraction of 0.6 gives 220 and 1.2 gives 340. Going past
        // the right end is allowed, because the slider was grabbed inside and keeps following the
        // mouse while the button is held.
        const float x = rect.minX + (rect.maxX - rect.minX) * fraction;
        Mouse(WindowEventKind::MouseMove, x, y);
        Step(2);
        Mouse(WindowEventKind::MouseButtonUp, x, y);
        Step(2);
    }
    template <typename T>
    T* Control(const RValue& pointer) {
        // A pointer value does not say what it points to, so T must be the class that the called
        // built-in makes; the kind is all that can be checked here.
        EXPECT_EQ(RValue_Kind(&pointer), VALUE_PTR);
        return static_cast<T*>(pointer.ptr);
    }
    // A new view of its own so that each test's controls are on screen.
    void FreshView(const char* name) {
        // The new view and its section become the current ones, so the dbg_ calls that follow in a
        // test add their controls there.
        RealResult(Call("dbg_view", {Text(name), RValue_MakeReal(1), Real(10), Real(60), Real(600), Real(500)}));
        RealResult(Call("dbg_section", {Text("S")}));
    }

    // Owns the running game. window_ and self_ are borrowed from it and are valid only while it
    // runs.
    ManifestGameRun run_;
    NullWindowBackend* window_ = nullptr;
    CInstance* self_ = nullptr;
    ConsoleTextHook previousSink_ = nullptr;
};

// The game's own code made a view with a section, a watch and a slider: the
// overlay and DebugView bits are on and the frame's draw data holds the
// view's window.
TEST_F(DebugViewsRun, TheGamesViewIsDrawnOverTheNextFrame) {
    // Masked to the two bits in question, so other window bits may be set without failing the
    // test.
    EXPECT_EQ(g_DebugOverlayFlags & (DEBUG_OVERLAY_OPEN | DEBUG_WINDOW_DEBUG_VIEW),
              DEBUG_OVERLAY_OPEN | DEBUG_WINDOW_DEBUG_VIEW);
    const DBGView* view = DebugViews_List().first;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->name, "Tools");
    ASSERT_NE(view->firstSection, nullptr);
    EXPECT_EQ(view->firstSection->name, "Main");
    ASSERT_NE(view->firstSection->firstControl, nullptr);
    EXPECT_NE(dynamic_cast<DBGWatch*>(view->firstSection->firstControl), nullptr);
    EXPECT_NE(dynamic_cast<DBGSlider*>(view->firstSection->lastControl), nullptr);
    Step(1);
    char title[256];
    // ImGui shows the part before ## and uses the whole string as the window's identity, so the
    // address keeps two views of the same name apart. The lookup has to build exactly the string
    // that the overlay built.
    std::snprintf(title, sizeof title, "Tools##%p", static_cast<const void*>(view));
    ImGuiWindow* window = ImGui::FindWindowByName(title);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->WasActive);
    bool inDrawData = false;
    ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    // A window can exist without being rendered. Finding its own draw list among the frame's lists
    // shows that it really went into the output.
    for (int i = 0; i < data->CmdListsCount; ++i) inDrawData = inDrawData || data->CmdLists[i] == window->DrawList;
    EXPECT_TRUE(inDrawData);
    EXPECT_TRUE(view->firstSection->firstControl->rect.drawn);
}

TEST_F(DebugViewsRun, ASliderOnAStructMemberWritesItAndIsDisabledOnceTheStructIsFreed) {
    FreshView("Struct");
    SetVariable("s", Call("json_parse", {Text("{\"hp\":0}")}));
    RValue s = InstanceVariable(self_, "s");
    // The reference gets a copy and the test frees its own value right after, so the instance
    // variable is what keeps the struct alive. A leftover value here could stop the collection
    // further down.
    RValue ref = Call("ref_create", {Copy(s), Text("hp")});
    RValue_Free(&s);
    RValue slider = Call("dbg_slider", {ref, Real(0), Real(100)});
    auto* control = Control<DBGSlider>(slider);
    ASSERT_NE(control, nullptr);
    // No label was given, so the control takes the reference's name.
    EXPECT_EQ(control->label, "hp");
    Step(2);
    EXPECT_FALSE(control->rect.disabled);
    // 0.6 of the width aims at about 60 on a scale of 0 to 100. The checks below are loose because
    // the slider's padding and the width of its grab shift the exact number.
    Drag(control->rect, 0.6f);
    // Fetched again from the instance, to see that the drag changed the struct the game holds and
    // not a copy of it.
    s = InstanceVariable(self_, "s");
    const double hp = StructMemberReal(&s, "hp");
    RValue_Free(&s);
    EXPECT_GT(hp, 20.0);
    EXPECT_LT(hp, 100.0);
    // Nothing holds the struct any more: collected, its reference is unreadable.
    SetVariable("s", RValue_MakeReal(0));
    // Assigning 0 above dropped the last holder. The reference does not count as one, so the
    // collection frees the struct although a control still refers to it.
    RealResult(Call("gc_collect", {}));
    Step(3);
    RValue read;
    RValue_InitUndefined(&read);
    // The reference itself still exists and can be asked; the read reports failure instead of
    // following the freed struct.
    EXPECT_FALSE(DbgRef_Get(control->ref, &read));
    EXPECT_TRUE(control->rect.disabled);
}

TEST_F(DebugViewsRun, BothWaysOfNamingAnArrayElementGiveOneName) {
    SetVariable("arr", Call("json_parse", {Text("[10,20,30]")}));
    RValue whole = Ref("arr");
    // An element can be named through a reference to the whole array plus an index, or through
    // instance, variable and index at once. Both must come out as the variable's name, "@" and the
    // index, here "arr@2".
    RValue viaParent = Call("ref_create", {whole, Real(2)});
    RValue direct = Call("ref_create", {Real(self_->id), Text("arr"), Real(2)});
    const DbgRef* first = DbgRef_At(RValue_RefIndex(&viaParent));
    const DbgRef* second = DbgRef_At(RValue_RefIndex(&direct));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->name, "arr@2");
    EXPECT_EQ(second->name, "arr@2");
    for (const DbgRef* ref : {first, second}) {
        RValue value;
        RValue_InitUndefined(&value);
        ASSERT_TRUE(DbgRef_Get(ref, &value));
        // Indices count from 0, so element 2 of 10, 20, 30 is 30.
        EXPECT_EQ(NumberOrRefIndex(&value), 30);
        RValue_Free(&value);
    }
    // An element past the end reads as unreadable, without raising.
    RValue past = Call("ref_create", {Real(self_->id), Text("arr"), Real(7)});
    RValue value;
    RValue_InitUndefined(&value);
    EXPECT_FALSE(DbgRef_Get(DbgRef_At(RValue_RefIndex(&past)), &value));
    // A write follows the script's element write.
    RValue_InitReal(&value, 5);
    EXPECT_TRUE(DbgRef_Set(first, &value));
    RValue arr = InstanceVariable(self_, "arr");
    // Read through the instance's variable, so the write must have reached the array the game
    // holds.
    EXPECT_EQ(NumberOrRefIndex(Array_GetElement(&arr, 2)), 5);
    RValue_Free(&arr);
}

// Reads through a reference never raise: an index into a number, a member
// of a value that is no struct; a parent struct's member reads and writes.
TEST_F(DebugViewsRun, ReadsNeverRaiseAndParentsReachIntoStructs) {
    SetVariable("level", RValue_MakeReal(4));
    SetVariable("st", Call("json_parse", {Text("{\"hp\":9}")}));
    // level holds the number 4, so an index into it has nothing to find. Making the reference
    // still succeeds; the failure appears when it is read.
    RValue indexed = Call("ref_create", {Real(self_->id), Text("level"), Real(3)});
    RValue missing = Ref("no_such_variable");
    RValue level = Ref("level");
    RValue intoNumber = Call("ref_create", {Copy(level), Text("hp")});
    RValue hp = Call("ref_create", {Ref("st"), Text("hp")});
    // A member reached through a parent reference keeps the parent's name, unlike an array
    // element, which adds its index to it.
    EXPECT_EQ(DbgRef_At(RValue_RefIndex(&hp))->name, "st");
    RValue value;
    RValue_InitUndefined(&value);
    // An index into a number, a variable that does not exist and a member of a number: each read
    // must return false.
    for (const RValue* ref : {&indexed, &missing, &intoNumber}) {
        EXPECT_FALSE(DbgRef_Get(DbgRef_At(RValue_RefIndex(ref)), &value));
    }
    ASSERT_TRUE(DbgRef_Get(DbgRef_At(RValue_RefIndex(&hp)), &value));
    EXPECT_EQ(NumberOrRefIndex(&value), 9);
    RValue_InitReal(&value, 11);
    // The same path backwards: the write goes through the parent to the struct in st and turns its
    // 9 into 11.
    EXPECT_TRUE(DbgRef_Set(DbgRef_At(RValue_RefIndex(&hp)), &value));
    RValue st = InstanceVariable(self_, "st");
    EXPECT_EQ(StructMemberReal(&st, "hp"), 11);
    RValue_Free(&st);
    // Their watches draw "Unable to evaluate", disabled, and the frame goes on.
    FreshView("Unreadable");
    auto* watch = Control<DBGWatch>(Call("dbg_watch", {indexed}));
    Step(2);
    EXPECT_TRUE(watch->rect.drawn);
    // Drawn and disabled are separate: an unreadable watch keeps its row and its rectangle.
    EXPECT_TRUE(watch->rect.disabled);
}

TEST_F(DebugViewsRun, TextInputsWriteTheirValueType) {
    FreshView("Inputs");
    SetVariable("count", RValue_MakeReal(12));
    SetVariable("word", Text("ab"));
    // The third argument names the value type: "int" gives type 2, and the text input made without
    // one has type 1.
    auto* integer = Control<DBGTextInput>(Call("dbg_text_input", {Ref("count"), Text("Count"), Text("int")}));
    auto* text = Control<DBGTextInput>(Call("dbg_text_input", {Ref("word")}));
    ASSERT_NE(integer, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(integer->valueType, 2);
    EXPECT_EQ(text->valueType, 1);
    Step(2);
    // The buffer is filled from the variable while the frames are drawn, hence the step before
    // this check.
    EXPECT_STREQ(integer->buffer, "12");
    // The click gives the box the keyboard focus and, as the text is short, lands to the right of
    // it, so the cursor goes to the end. The character is then appended: "12" and '3' become
    // "123".
    auto type = [&](const DbgRect& rect, uint32_t character) {
        Click(rect);
        WindowEvent event;
        event.kind = WindowEventKind::TextInput;
        event.character = character;
        window_->Inject(event);
        Step(3);
    };
    type(integer->rect, '3');
    RValue count = InstanceVariable(self_, "count");
    // The variable started as a real; an input of type int writes an int64 back.
    EXPECT_EQ(RValue_Kind(&count), VALUE_INT64);
    EXPECT_EQ(count.v64, 123);
    RValue_Free(&count);
    type(text->rect, 'c');
    RValue word = InstanceVariable(self_, "word");
    EXPECT_STREQ(RValue_GetStringOrEmpty(&word), "abc");
    RValue_Free(&word);
}

TEST_F(DebugViewsRun, RefCreateErrors) {
    EXPECT_EQ(RaisedMessage([&] { RealResult(Call("ref_create", {Real(-4), Text("hp")})); }),
              "Unable to create a ref");
    EXPECT_EQ(RaisedMessage([&] { RealResult(Call("ref_create", {})); }), "ref_create() - wrong number of arguments");
    RValue buffer;
    // A reference of a type other than dbgref, which the messages call a buffer. It is tried in
    // each of the three places, and the messages count arguments from 0.
    RValue_InitRef(&buffer, 0x8000001, 0);
    EXPECT_EQ(RaisedMessage([&] { RealResult(Call("ref_create", {buffer, Text("x")})); }),
              "argument 0 invalid handle, expecting dbgref got buffer");
    RValue parent = Ref("level");
    EXPECT_EQ(RaisedMessage([&] { RealResult(Call("ref_create", {parent, buffer})); }),
              "argument 1 invalid handle, expecting dbgref got buffer");
    EXPECT_EQ(RaisedMessage([&] { RealResult(Call("ref_create", {Real(self_->id), Text("level"), buffer})); }),
              "argument 2 invalid handle, expecting dbgref got buffer");
    RValue past;
    // The right type this time, but an index beyond the references made so far, which is a
    // different error from a wrong type.
    RValue_InitRef(&past, REF_DBGREF, DbgRef_Count() + 3);
    EXPECT_NE(RaisedMessage([&] { RealResult(Call("dbg_watch", {past})); }).find("invalid reference to (dbgref)"),
              std::string::npos);
    // Invalid references in an array make no control.
    RValue none = Call("dbg_watch", {Call("json_parse", {Text("[1,2]")})});
    // Unlike the single bad reference above, an array of plain numbers raises nothing and gives
    // undefined.
    EXPECT_EQ(RValue_Kind(&none), VALUE_UNDEFINED);
}

TEST_F(DebugViewsRun, SliderRanges) {
    SetVariable("x", RValue_MakeReal(0));
    // With a step the slider moves over whole positions: (1 - 0) / 0.25 = 4, so the positions are
    // 0 to 4, and position 3 stands for 0.75.
    auto* stepped = Control<DBGSlider>(Call("dbg_slider", {Ref("x"), Real(0), Real(1), Text("x"), Real(0.25)}));
    const DbgSliderRange range = stepped->Range();
    EXPECT_TRUE(range.stepped);
    EXPECT_EQ(range.low, 0);
    EXPECT_EQ(range.high, 4);
    const double written[] = {0, 0.25, 0.5, 0.75, 1};
    // Exact comparison works here because quarters have exact binary forms.
    for (int32_t position = 0; position <= 4; ++position) EXPECT_EQ(stepped->StepValue(position), written[position]);
    // Without bounds, in single precision: 0 to infinity.
    auto* open = Control<DBGSlider>(Call("dbg_slider", {Ref("x")}));
    EXPECT_EQ(open->Range().minimum, 0.0f);
    EXPECT_TRUE(std::isinf(open->Range().maximum));
    // The int slider without bounds or step: 0 to -2147483648.
    auto* ints = Control<DBGSlider>(Call("dbg_slider_int", {Ref("x")}));
    EXPECT_FALSE(ints->Range().stepped);
    EXPECT_EQ(ints->Range().low, 0);
    EXPECT_EQ(ints->Range().high, INT32_MIN);
    // A step of 0: a defined, if useless, slider.
    auto* zero = Control<DBGSlider>(Call("dbg_slider_int", {Ref("x"), Real(0), Real(10), Text("z"), Real(0)}));
    // The 10 given as the maximum does not show in high, which holds the same value as in the
    // slider without bounds.
    EXPECT_EQ(zero->Range().high, INT32_MIN);
    // Draws the sliders with these odd ranges, which must not stop the frame.
    Step(2);
    // Dragged to its right end, the stepped slider writes its maximum.
    Truth(Call("dbg_control_delete", {Pointer(open)}));
    // 1.2 ends the drag beyond the right edge, so the position stops at 4 and StepValue(4) writes
    // 1.
    Drag(stepped->rect, 1.2f);
    EXPECT_EQ(Variable("x"), 1.0);
}

TEST_F(DebugViewsRun, DropDowns) {
    SetVariable("mode", RValue_MakeReal(0));
    // An entry without a number takes the previous number plus one, starting from 0: Low is 0, Mid
    // is set to 10 and High follows with 11.
    auto* numbered = Control<DBGDropDown>(Call("dbg_drop_down", {Ref("mode"), Text("Low,Mid:10,High")}));
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(numbered->names, (std::vector<std::string>{"Low", "Mid", "High"}));
    EXPECT_EQ(numbered->numbers, (std::vector<int64_t>{0, 10, 11}));
    for (int32_t item = 0; item < 3; ++item) {
        // Choose writes the item's number to the variable, and CurrentItem finds the item again
        // from the variable's value. 10 must therefore lead back to item 1.
        numbered->Choose(item);
        EXPECT_EQ(Variable("mode"), double(numbered->numbers[size_t(item)]));
        EXPECT_EQ(numbered->CurrentItem(), item);
    }
    SetVariable("word", Text("b"));
    // With an array of values and no array of labels, the values serve as the names too. The text
    // in third place is the control's own label.
    auto* valued = Control<DBGDropDown>(
        Call("dbg_drop_down", {Ref("word"), Call("json_parse", {Text("[\"a\",\"b\"]")}), Text("Word")}));
    ASSERT_NE(valued, nullptr);
    EXPECT_EQ(valued->label, "Word");
    EXPECT_EQ(valued->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(valued->CurrentItem(), 1);
    // No variable of the game holds the parsed array, so the control has to keep its values alive
    // itself for Choose(0) to write "a" after this collection.
    RealResult(Call("gc_collect", {}));
    Step(2);
    valued->Choose(0);
    RValue word = InstanceVariable(self_, "word");
    EXPECT_STREQ(RValue_GetStringOrEmpty(&word), "a");
    RValue_Free(&word);
    // A list written as one string carries its own names, so an array of labels beside it is
    // refused.
    EXPECT_EQ(RaisedMessage([&] {
                  RealResult(Call("dbg_drop_down", {Ref("mode"), Text("a,b"), Call("json_parse", {Text("[\"x\"]")})}));
              }),
              "dbg_drop_down :: when value array is not provided, label array is not supported.");
}

TEST_F(DebugViewsRun, CopyThenPasteRestoresACheckBoxAndASlider) {
    FreshView("Copy");
    SetVariable("flag", RValue_MakeReal(1));
    SetVariable("speed", RValue_MakeReal(40));
    RealResult(Call("dbg_checkbox", {Ref("flag")}));
    RealResult(Call("dbg_slider", {Ref("speed"), Real(0), Real(100)}));
    // Kept for its copy and paste rectangles, which are filled in once the section has been drawn.
    DBGSection* section = DebugViews_List().current->currentSection;
    Step(2);
    Click(section->copyRect);
    ASSERT_TRUE(window_->HasClipboardText());
    const std::string text = window_->GetClipboardText();
    EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed";
    json_object* object = json_tokener_parse(text.c_str());
    ASSERT_NE(object, nullptr) << text;
    // One member for each control, under the name of its variable.
    EXPECT_EQ(json_object_object_length(object), 2);
    json_object* member = nullptr;
    EXPECT_TRUE(json_object_object_get_ex(object, "flag", &member));
    EXPECT_TRUE(json_object_object_get_ex(object, "speed", &member));
    // Releases the whole tree. member is borrowed from it and must not be released separately or
    // used after this.
    json_object_put(object);
    // Both variables move away from the copied values, so the 1 and the 40 below can come from
    // nowhere but the paste.
    SetVariable("flag", RValue_MakeReal(0));
    SetVariable("speed", RValue_MakeReal(3));
    Click(section->pasteRect);
    EXPECT_EQ(Variable("flag"), 1.0);
    EXPECT_EQ(Variable("speed"), 40.0);
}

TEST_F(DebugViewsRun, ButtonsKeepTheirFunctionsAndCallThemAtTheNextUpdate) {
    FreshView("Buttons");
    // Fetched values belong to the test: the buttons get copies, and the originals are freed at
    // the end.
    RValue pressA = InstanceVariable(self_, "press_a");
    RValue pressB = InstanceVariable(self_, "press_b");
    SetVariable("spr", RValue_MakeReal(0));
    auto* button = Control<DBGButton>(Call("dbg_button", {Text("A"), Copy(pressA)}));
    RValue spriteButton = Call("dbg_sprite_button", {Copy(pressB), Ref("spr"), Ref("spr")});
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(RValue_Kind(&spriteButton), VALUE_PTR);
    // The function of each button is held in a global variable with a numbered name, where a
    // reference can find it like any other variable.
    for (const char* name : {"@@DbgRef0@@", "@@DbgRef1@@"}) {
        RValue global;
        RValue_InitUndefined(&global);
        ASSERT_TRUE(Variable_GetGlobal(Variable_FindName(name), DBGREF_WHOLE, &global, false, false)) << name;
        EXPECT_EQ(RValue_Kind(&global), VALUE_OBJECT) << name;
        RValue_Free(&global);
    }
    // No text was given for this button, so it has a made-up label; rfind from position 0 checks
    // that the label begins with "#0x".
    EXPECT_EQ(Control<DBGSpriteButton>(spriteButton)->label.rfind("#0x", 0), 0u);
    Step(2);
    EXPECT_FALSE(button->rect.disabled);
    Click(button->rect);
    // The press is queued in the frame ImGui sees the release, and called
    // at the next update's asynchronous dispatch.
    if (DeferredCall_Count() > 0) {
        EXPECT_TRUE(g_presses.empty());
        Step(1);
    }
    EXPECT_EQ(DeferredCall_Count(), 0);
    // Exactly one call, with a single argument of 0.
    EXPECT_EQ(g_presses, (std::vector<std::string>{"a:" + std::to_string(0.0)}));
    // The sprite button's reference names its own function.
    RValue function;
    RValue_InitUndefined(&function);
    ASSERT_TRUE(DbgRef_Get(Control<DBGSpriteButton>(spriteButton)->functionRef, &function));
    // Compares the objects themselves: the second button must hold press_b and not the function
    // registered before it.
    EXPECT_EQ(function.obj, pressB.obj);
    RValue_Free(&function);
    EXPECT_EQ(RaisedMessage([&] { RealResult(Call("dbg_button", {Text("B"), Text("nope")})); }),
              "argument 1 needs to be function");
    // The function comes first for a sprite button and second for a plain one, so the number in
    // the message differs.
    EXPECT_EQ(RaisedMessage([&] { RealResult(Call("dbg_sprite_button", {Text("nope"), Ref("spr"), Ref("spr")})); }),
              "argument 0 needs to be function");
    RValue_Free(&pressA);
    RValue_Free(&pressB);
}

// Sprites from their texture-page entries: the frame wraps as a
// non-negative remainder, and a sprite button's press calls its function.
TEST_F(DebugViewsRun, SpritesAndSpriteButtons) {
    FreshView("Sprites");
    SetVariable("spr", RValue_MakeReal(0));
    // With two frames, -1 must wrap to frame 1. The remainder operator of C++ alone would leave
    // -1.
    SetVariable("frame", RValue_MakeReal(-1));
    auto* sprite = Control<DBGSprite>(Call("dbg_sprite", {Ref("spr"), Ref("frame"), Text("Probe"), Real(32)}));
    ASSERT_NE(sprite, nullptr);
    RValue pressB = InstanceVariable(self_, "press_b");
    auto* button = Control<DBGSpriteButton>(Call("dbg_sprite_button", {Copy(pressB), Ref("spr"), Ref("frame")}));
    RValue_Free(&pressB);
    ASSERT_NE(button, nullptr);
    Step(2);
    ASSERT_TRUE(sprite->rect.drawn);
    EXPECT_FLOAT_EQ(sprite->rect.maxX - sprite->rect.minX, 32.0f) << "the width given";
    // The frames are 16 wide and 12 high, so a width of 32 gives 32 * 12 / 16 = 24.
    EXPECT_FLOAT_EQ(sprite->rect.maxY - sprite->rect.minY, 24.0f) << "the height follows the frame's shape";
    ASSERT_TRUE(button->rect.drawn);
    // An unreadable frame: the row is drawn disabled and empty.
    SetVariable("spr", RValue_MakeReal(7));
    Step(2);
    EXPECT_TRUE(sprite->rect.disabled);
    // The button shows the same variable, so the sprite has to be valid and drawn again before the
    // click.
    SetVariable("spr", RValue_MakeReal(0));
    Step(2);
    Click(button->rect);
    if (DeferredCall_Count() > 0) Step(1);
    // The letter shows that the sprite button called its own function, again with one argument of
    // 0.
    EXPECT_EQ(g_presses, (std::vector<std::string>{"b:" + std::to_string(0.0)}));
}

TEST_F(DebugViewsRun, DeletingTheCurrentSectionMovesToTheNextOrPrevious) {
    FreshView("Sections");
    DBGView* view = DebugViews_List().current;
    DBGSection* first = view->currentSection;
    RValue second = Call("dbg_section", {Text("Second")});
    RValue third = Call("dbg_section", {Text("Third")});
    // Makes the middle one of three sections current, so that its deletion has a neighbour on both
    // sides to choose from.
    ASSERT_TRUE(Truth(Call("dbg_set_section", {Copy(second)})));
    EXPECT_EQ(Truth(Call("dbg_section_delete", {Copy(second)})), 1.0);
    EXPECT_EQ(view->currentSection, third.ptr) << "the next one";
    // The address of a deleted section may still be asked about, and the answer is 0.
    EXPECT_EQ(Truth(Call("dbg_section_exists", {Copy(second)})), 0.0);
    EXPECT_EQ(Truth(Call("dbg_section_delete", {Copy(third)})), 1.0);
    // With no section after the third, the choice falls back to the one before it.
    EXPECT_EQ(view->currentSection, first) << "the previous one, it was the last";
    SetVariable("n", RValue_MakeReal(1));
    RValue watch = Call("dbg_watch", {Ref("n")});
    // The section that became current through the deletions also receives new controls.
    EXPECT_EQ(first->lastControl, watch.ptr);
    EXPECT_EQ(Truth(Call("dbg_control_delete", {Copy(watch)})), 1.0);
    // Deleting twice is not an error: the second call finds no such control and returns 0.
    EXPECT_EQ(Truth(Call("dbg_control_delete", {Copy(watch)})), 0.0);
    EXPECT_EQ(Truth(Call("dbg_control_exists", {Copy(watch)})), 0.0);
    // Only pointers are accepted.
    EXPECT_EQ(Truth(Call("dbg_view_exists", {Real(0)})), 0.0);
    // Deletes the current view with all that is left in it; the frames after it must run without
    // it.
    EXPECT_EQ(Truth(Call("dbg_view_delete", {Pointer(view)})), 1.0);
    Step(2);
}

TEST_F(DebugViewsRun, GamepadInputAfterShowDebugOverlay) {
    RealResult(Call("show_debug_overlay", {RValue_MakeReal(1)}));
    // The result is -3 with gamepads on and -1 once the flag is off. The flag is read at each
    // call, so setting it directly is enough.
    EXPECT_EQ(RealResult(Call("dbg_get_gamepad_input", {})), -3.0);
    g_DebugOverlayGamepad = false;
    EXPECT_EQ(RealResult(Call("dbg_get_gamepad_input", {})), -1.0);
}

TEST_F(DebugViewsRun, ATextFileIsNotAddedAsFontGlyphs) {
    // Written to the save area because the built-in is given just a file name.
    const std::string path = std::string(Platform_GetSaveDirectory()) + "not_a_font.txt";
    std::filesystem::create_directories(Platform_GetSaveDirectory());
    std::ofstream(path) << "plain text, no font here\n";
    RealResult(Call("dbg_add_font_glyphs", {Text("not_a_font.txt"), Real(12), Real(5)}));
    std::filesystem::remove(path);
    bool line = false;
    // No frame has run since the call, so the message must have been printed by the call itself.
    for (const std::string& text : g_console) line = line || text.find("not_a_font.txt is not a font file") != std::string::npos;
    EXPECT_TRUE(line);
    // A missing file does nothing.
    RealResult(Call("dbg_add_font_glyphs", {Text("missing.ttf")}));
    // The frame counter has to keep growing after both calls, which shows that neither one stopped
    // the overlay from drawing.
    const int32_t drawn = DebugOverlay_DrawnFrames();
    Step(3);
    EXPECT_GT(DebugOverlay_DrawnFrames(), drawn);
    EXPECT_TRUE(DebugViews_List().first->firstSection->firstControl->rect.drawn);
}

// A font file from the save area is merged into the atlas at the next frame.
TEST_F(DebugViewsRun, AFontFileAddsItsGlyphsAtTheNextFrame) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The test needs a real font file and is skipped on machines that do not have this one.
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "no DejaVu Sans here";
    std::filesystem::create_directories(Platform_GetSaveDirectory());
    const std::string path = std::string(Platform_GetSaveDirectory()) + "glyphs.ttf";
    std::filesystem::copy_file(font, path, std::filesystem::copy_options::overwrite_existing);
    // Counted beforehand, so the check does not depend on how many fonts the overlay loads for
    // itself.
    const int sources = ImGui::GetIO().Fonts->ConfigData.Size;
    RealResult(Call("dbg_add_font_glyphs", {Text("glyphs.ttf"), Real(13), Real(0)}));
    // Removed before a frame runs: the glyphs are merged later, so the call must already have
    // taken what it needs from the file.
    std::filesystem::remove(path);
    Step(3);
    EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.Size, sources + 1);
    // Merge mode adds the glyphs to the font before it in the atlas instead of making a separate
    // font, so existing text can use them without switching fonts.
    EXPECT_TRUE(ImGui::GetIO().Fonts->ConfigData.back().MergeMode);
    EXPECT_TRUE(DebugViews_List().first->firstSection->firstControl->rect.drawn);
}

}  // namespace
}  // namespace debug_views_harness_test
