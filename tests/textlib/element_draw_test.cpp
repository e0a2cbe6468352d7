// The element's draw, build, refresh and flush, its reveal, animation clock
// and removed methods, and the null element that draw answers, on the
// fixture's run (null device, fake clock): frames are stepped by the
// harness (the library tick runs in each) and the element is drawn from
// test code between them, so that every draw sees that frame's counter.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/variable_access.h"
#include "tests/game/code/shader_record.h"
#include "tests/textlib/element_test_support.h"

namespace element_draw_test {

VNL_VAR(delta_time);
VNL_FUNC(matrix_build);
VNL_FUNC(matrix_get);
VNL_FUNC(matrix_set);
VNL_FUNC(shader_current);
VNL_FUNC(shader_set);
VNL_FUNC(variable_struct_get_names);
VNL_FUNC(array_push);
VNL_FUNC(array_set);
VNL_FUNC(instanceof);

// The ticks below are plain functions in the runtime's call signature and cannot capture a test's
// locals, so they leave their trace in this list. It outlives a single test, which is why SetUp
// empties it.
std::vector<std::string> g_ticks;
// Records only how many arguments it was given, as text: a call with the element and the scope
// adds "2".
RValue* TypistTick(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("element_draw_test::TypistTick", self, other, result, argc, argv);
    g_ticks.push_back(std::to_string(argc));
    return f.Return();
}
// A typist whose tick throws every cached text away, as game code run by a
// typist may.
RValue* FlushingTick(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                     RValue** argv) {
    vnl::ScriptScope f("element_draw_test::FlushingTick", self, other, result, argc, argv);
    // Noted before the flush, so the entry is there even if the flush raises an error.
    g_ticks.push_back("flush");
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_flush_everything);
    return f.Return();
}
// Sets no uniforms. It is there so that a draw which calls __set_shader_uniforms on the typist
// finds a method to call.
RValue* TypistUniforms(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                       RValue** argv) {
    vnl::ScriptScope f("element_draw_test::TypistUniforms", self, other, result, argc, argv);
    return f.Return();
}

class ElementDrawTest : public element_test_support::ElementRun {
protected:
    // The base set-up has to run first, as the tests work on its run. Without the clear, ticks of
    // an earlier test in the same process would count in the exact comparisons of g_ticks.
    void SetUp() override {
        ElementRun::SetUp();
        g_ticks.clear();
    }
    // Requires g_pDevice to be a NullGfxDevice, since the result of the cast is dereferenced
    // unchecked. The tests need that type for its record of draws.
    NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
    vnl::Value Get(const vnl::Value& text) { return Call(vnl_self_vnl_Script_ruzovazo, {text}); }
    // The position is fixed and the typist is passed on every call, as undefined when the test
    // gives none.
    vnl::Value Draw(const vnl::Value& element, const vnl::Value& typist = vnl::Value()) {
        return On(element, "draw", {10.0, 20.0, typist});
    }
    // ASSERT_EQ leaves only this helper when fewer frames ran than asked; the calling test is
    // marked failed but goes on.
    void Frame(int32_t count = 1) { ASSERT_EQ(harness_.StepFrames(count), count); }
    double Time(const vnl::Value& element) { return Field(element, "__animation_time").Real(); }
    // Calls the method with the object itself as self and one argument, 1.0, and answers the text
    // of the error it raised. The result is empty when nothing was raised, so a comparison with an
    // expected message also fails for a method that simply returns.
    std::string Caught(const vnl::Value& object, const char* method) {
        std::string message;
        vnl::Frame f("element_draw_test", reinterpret_cast<CInstance*>(object.Object()), nullptr);
        vnl::Try([&] { vnl::CallMethodArgs(f, Field(object, method), {1.0}); },
                 [&](const vnl::Value& caught) { message = Field(caught, "message").Text(); });
        return message;
    }
    // Counts over the device's whole record, so a test that wants the draws of one step calls
    // ClearRecord just before it.
    int32_t TextDraws() {
        return int32_t(
            shader_record::DrawsThrough(game::shd_ruzovazo_text, Device().Draws()).size());
    }
    // A bare struct rather than a typist of the library: it holds just the two methods set here. A
    // test can swap one of them afterwards, as the flushing test does with __tick.
    vnl::Value Typist() {
        vnl::Frame f("element_draw_test", nullptr, nullptr);
        const vnl::Value typist = vnl::Struct();
        SetFields(typist, {{"__tick", vnl::Method(f, TypistTick, false)},
                           {"__set_shader_uniforms", vnl::Method(f, TypistUniforms, false)}});
        return typist;
    }
};

// A fatal library error as the script exception carries it.
std::string Raised(const std::string& message) {
    return std::string(" \nZeroruru Zavuri ") + textlib::kVersion + ":\n" + message + "\n ";
}

// The text that each method of the null element raises. Tests compare it in full through Raised,
// or search for it inside the caught message.
constexpr const char* kNullMessage =
    "Cannot call text element methods using the result from .draw()\nThis can occur in two "
    "situations:\n  1. "
    "ruzovazo().draw().method();\n  2. t = ruzovazo().draw(); t.method()\n\nInstead use:\n  1. "
    "ruzovazo().method().draw();\n  2. t = ruzovazo(); t.method(); t.draw();";

TEST_F(ElementDrawTest, DrawSubmitsThroughTheTextShaderAndLeavesMatrixAndShaderAsFound) {
    const vnl::Value element = Get("Hello");
    // Scaled by 2 and so not the identity: a draw that ended by setting the identity would fail
    // the comparison below.
    const vnl::Value world =
        Call(vnl_fn_matrix_build, {5.0, 6.0, 0.0, 0.0, 0.0, 30.0, 2.0, 2.0, 1.0});
    Call(vnl_fn_matrix_set, {2.0, world});
    // The text shader is already current when the draw starts, yet -1 is expected afterwards, so
    // the draw has to end by clearing the shader and not by putting the earlier one back.
    Call(vnl_fn_shader_set, {textlib::TextShader()});
    Device().ClearRecord();
    const vnl::Value answer = Draw(element);
    ASSERT_NE(answer.Object(), nullptr);
    EXPECT_GE(TextDraws(), 1) << "the page's buffer went through the text shader";
    EXPECT_EQ(Call(vnl_fn_shader_current).Real(), -1) << "no shader is left set";
    const vnl::Value after = Call(vnl_fn_matrix_get, {2.0});
    // All 16 entries are compared exactly. Undoing the element's transform by arithmetic could
    // leave rounding errors, whereas setting the saved matrix again does not.
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(vnl::Index(after, i).Real(), vnl::Index(world, i).Real()) << i;
    // A draw that submits stamps the element with the library's frame counter. Eviction counts
    // from this stamp.
    EXPECT_EQ(Field(element, "__last_drawn").Real(), Field(State(), "__frames").Real());

    // Every draw answers the one null element, whichever element drew.
    EXPECT_EQ(Draw(Get("Other")).Object(), answer.Object());
    EXPECT_EQ(Caught(answer, "get_text"), Raised(kNullMessage));
}

TEST_F(ElementDrawTest, TheClockAdvancesOncePerLibraryFrameByTheCappedElapsedTime) {
    const vnl::Value element = Get("Clock");
    Frame(2);
    // Starting from 0 makes the time read after the draw equal to that draw's step alone.
    On(element, "set_animation_time", {0.0});
    Draw(element);
    const double one = Time(element);
    vnl::Value delta;
    // Reads the built-in the element's clock is measured against, within the same frame as the
    // draw, as its value changes from frame to frame.
    Variable_GetBuiltIn(nullptr, vnl_var_delta_time.id, ARRAY_NO_INDEX, delta.Raw());
    // One unit is 16666 of delta_time, and a step is cut at 5 units: a delta of 33332 would give
    // 2, and one of 100000 would give 5 instead of about 6.
    EXPECT_DOUBLE_EQ(one, std::min(5.0, delta.Real() / 16666)) << "one frame's time";
    EXPECT_GT(one, 0);
    Draw(element);
    EXPECT_EQ(Time(element), one) << "a second draw in the frame leaves the clock";

    // The jump has to bring delta_time above 5 * 16666 = 83330 for the cap to apply; 200000 would
    // be about 12 units uncapped.
    harness_.Advance(200000);
    Frame();
    Draw(element);
    EXPECT_DOUBLE_EQ(Time(element), one + 5) << "a long frame counts 5 units at most";

    // The speed multiplies the elapsed time, so the clock keeps its value although a new frame has
    // passed.
    On(element, "animation_speed", {0.0});
    Frame();
    Draw(element);
    EXPECT_DOUBLE_EQ(Time(element), one + 5) << "speed 0 stops the clock";

    // At speed 1000 a frame of one unit would bring 16000 to 17000, beyond 16383. Any frame longer
    // than 0.383 units crosses the limit. The exact result depends on the elapsed time, so only
    // the range is checked.
    On(element, "animation_speed", {1000.0});
    On(element, "set_animation_time", {16000.0});
    Frame();
    Draw(element);
    EXPECT_GE(Time(element), 0);
    EXPECT_LT(Time(element), 16383) << "the clock wraps";
}

TEST_F(ElementDrawTest, TheBlinkPhaseFollowsTheClockUnlessBlinkingIsOff) {
    const vnl::Value element = Get("Blink");
    const vnl::Value state = State();
    // This frame's step is spent by the draw here. The draws in the loop come in the same frame
    // and add nothing, so each case is judged at exactly its own time.
    Frame();
    Draw(element);
    // The phase is the time modulo on + off, and blinking text shows while it is below the on
    // duration. With 50/50, time 10 shows, 60 does not, and 160 falls back to 60 and does not.
    // With 70/30, 60 is below 70 and shows. Disabled animation and a cycle of length 0 both count
    // as shown.
    const struct {
        double time, on, off;
        bool disabled, blink;
    } cases[] = {
        {10, 50, 50, false, true}, {60, 50, 50, false, false}, {160, 50, 50, false, false},
        {60, 50, 50, true, true},  {60, 0, 0, false, true},    {60, 70, 30, false, true},
    };
    for (const auto& c : cases) {
        // These settings live on the library's shared state, not on the element, and the next draw
        // works out the blink state from them.
        SetFields(state, {{"__blink_on_duration", c.on},
                          {"__blink_off_duration", c.off},
                          {"__shader_anim_disabled", c.disabled}});
        On(element, "set_animation_time", {c.time});
        Draw(element);  // same frame: the clock stays where it was set
        EXPECT_EQ(Field(element, "__animation_blink_state").Bool(), c.blink)
            << c.time << " " << c.on << "/" << c.off << (c.disabled ? " disabled" : "");
    }
}

TEST_F(ElementDrawTest, EmptyTextDrawsNothingAndIsEvictedElevenFramesAfterConstruction) {
    const vnl::Value element = Get("");
    // Construction sets the stamp too, so an element that has never been drawn ages from the frame
    // it was made in.
    const double made = Field(element, "__last_drawn").Real();
    for (int32_t i = 1; i <= 11; ++i) {
        Frame();
        // The answer is undefined here, not the null element that a submitting draw gives, and the
        // stamp does not move. Drawing it each frame therefore does not keep it alive.
        EXPECT_TRUE(Draw(element).IsUndefined());
        EXPECT_EQ(Field(element, "__last_drawn").Real(), made);
        // Asking for the element does not renew it either: the lookup finds the same one through
        // frame 10, and in frame 11 it makes another.
        EXPECT_EQ(Get("").Object() == element.Object(), i <= 10) << "frame " << i;
    }
    EXPECT_FALSE(On(element, "is_animated").Bool());
    EXPECT_TRUE(Field(element, "__model").IsUndefined()) << "nothing built";
}

TEST_F(ElementDrawTest, BuildRefreshAndFlush) {
    const vnl::Value names = Field(Cache(), "__mcache_name_array");
    const vnl::Value element = Get("Built");
    EXPECT_EQ(On(element, "refresh").Object(), element.Object());
    EXPECT_TRUE(Field(element, "__model").IsUndefined())
        << "refresh builds nothing that was never built";

    // The argument ends up in __freeze. The answer refuses methods like that of a draw, but it is
    // a separate object.
    const vnl::Value answer = On(element, "build", {true});
    EXPECT_EQ(Call(vnl_fn_instanceof, {answer}).Text(), "__ruzovazo_class_null_element");
    EXPECT_TRUE(Field(element, "__freeze").Bool());
    const vnl::Value model = Field(element, "__model");
    ASSERT_NE(model.Object(), nullptr);
    EXPECT_NE(answer.Object(), Draw(element).Object()) << "build keeps a null element of its own";

    // Cleared by hand so that __matrix_dirty, checked after the refresh, can only have been raised
    // by the refresh.
    for (const char* flag :
         {"__model_cache_name_dirty", "__matrix_dirty", "__bbox_dirty", "__scale_to_box_dirty"})
        SetField(element, flag, false);
    EXPECT_EQ(On(element, "refresh").Object(), element.Object());
    // The cache name is the same before and after, so a plain lookup by name could have answered
    // the old model. A new object shows that refresh flushed the old one first.
    const vnl::Value rebuilt = Field(element, "__model");
    EXPECT_NE(rebuilt.Object(), model.Object());
    EXPECT_TRUE(Field(model, "__flushed").Bool());
    EXPECT_EQ(Field(rebuilt, "__cache_name").Text(), Field(model, "__cache_name").Text());
    EXPECT_TRUE(Field(element, "__matrix_dirty").Bool());

    // Present twice in the strong array: flush takes both; a second flush
    // does nothing; a flushed element draws nothing and is not handed out.
    Call(vnl_fn_array_push, {Field(Cache(), "__ecache_array"), element});
    // Counted after the extra push, so the element accounts for two entries.
    const int32_t before = Length(Field(Cache(), "__ecache_array"));
    EXPECT_TRUE(On(element, "flush").IsUndefined());
    EXPECT_EQ(Length(Field(Cache(), "__ecache_array")), before - 2);
    On(element, "flush");
    EXPECT_EQ(Length(Field(Cache(), "__ecache_array")), before - 2);
    // A build that made a model would add its name to this list, so the length tells whether the
    // build on the flushed element did anything.
    const int32_t built = Length(names);
    EXPECT_TRUE(Draw(element).IsUndefined());
    On(element, "build", {false});
    EXPECT_EQ(Length(names), built) << "a flushed element builds nothing";
    EXPECT_NE(Get("Built").Object(), element.Object());
}

TEST_F(ElementDrawTest, RevealTypistAndAnimationSettings) {
    const vnl::Value element = Get("Reveal");
    // Held from before the first reveal, so that the values and the identity of the array can be
    // followed through the later calls.
    const vnl::Value window = Field(element, "__tw_reveal_window_array");
    EXPECT_EQ(On(element, "reveal", {5.0}).Object(), element.Object());
    EXPECT_EQ(On(element, "get_reveal").Real(), 5);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(vnl::Index(window, i).Real(), i == 0 ? 5 : 0) << i;
    // A marker written behind the element's back. If reveal(5) wrote the window again, slot 0
    // would go from 9 back to 5.
    Call(vnl_fn_array_set, {window, 0.0, 9.0});
    On(element, "reveal", {5.0});
    EXPECT_EQ(vnl::Index(window, 0).Real(), 9) << "the same count writes nothing";
    On(element, "reveal", {vnl::Value()});
    EXPECT_TRUE(On(element, "get_reveal").IsUndefined());
    // Compares the underlying array pointers: the element has to write into its array and never
    // replace it, even when the reveal is cleared with undefined.
    EXPECT_EQ(Field(element, "__tw_reveal_window_array").Raw()->arr, window.Raw()->arr)
        << "one array for life";

    // An undefined typist is accepted and skipped, and the call can still be chained.
    EXPECT_EQ(On(element, "pre_update_typist", {vnl::Value()}).Object(), element.Object());
    EXPECT_TRUE(g_ticks.empty());
    EXPECT_EQ(On(element, "pre_update_typist", {Typist()}).Object(), element.Object());
    EXPECT_EQ(g_ticks, std::vector<std::string>{"2"})
        << "the typist's tick with the element and the scope";

    EXPECT_EQ(On(element, "set_animation_time", {12.0}).Object(), element.Object());
    EXPECT_EQ(On(element, "get_animation_time").Real(), 12);
    EXPECT_EQ(On(element, "animation_speed", {0.5}).Object(), element.Object());
    EXPECT_EQ(On(element, "get_animation_speed").Real(), 0.5);
    EXPECT_FALSE(On(element, "is_animated").Bool());
    ASSERT_NE(Field(element, "__model").Object(), nullptr) << "is_animated builds the model";
    // Set on the model directly, with the text unchanged, which shows that is_animated answers
    // from the model and not from the element's text.
    SetField(Field(element, "__model"), "__has_animation", true);
    EXPECT_TRUE(On(element, "is_animated").Bool()) << "the model's flag";
}

TEST_F(ElementDrawTest, ADrawWithATypistTicksItAndStillDraws) {
    const vnl::Value element = Get("Typed");
    Device().ClearRecord();
    EXPECT_NE(Draw(element, Typist()).Object(), nullptr);
    // Exactly one entry: a single draw ticks its typist once.
    EXPECT_EQ(g_ticks, std::vector<std::string>{"2"});
    EXPECT_GE(TextDraws(), 1);
}

TEST_F(ElementDrawTest, ADrawWhoseTypistFlushesEverythingSubmitsNothing) {
    const vnl::Value element = Get("Gone mid-draw");
    // The model exists before the draw, so the flush inside the tick has buffers to free while the
    // draw is still under way.
    On(element, "build", {false});
    const vnl::Value typist = Typist();
    vnl::Frame f("element_draw_test", nullptr, nullptr);
    // Replaces the recording tick. The draw has to notice after the tick that its element was
    // flushed, or it would go on to submit a model that is gone.
    SetField(typist, "__tick", vnl::Method(f, FlushingTick, false));
    Device().ClearRecord();
    std::string error;
    // Caught here so that an error raised by the draw shows up as text in the comparison below.
    vnl::Try([&] { Draw(element, typist); },
             [&](const vnl::Value& caught) { error = Field(caught, "message").Text(); });
    EXPECT_EQ(error, "");
    EXPECT_EQ(g_ticks, std::vector<std::string>{"flush"});
    EXPECT_EQ(TextDraws(), 0) << "the freed buffers are not submitted";
    EXPECT_EQ(Call(vnl_fn_shader_current).Real(), -1);
}

TEST_F(ElementDrawTest, TheRemovedAnimationMethodsNameTheirReplacements) {
    const vnl::Value element = Get("Removed");
    const struct {
        const char* method;
        const char* message;
    } cases[] = {
        {"animation_tick_speed", ".animation_tick_speed() has been replaced by .animation_speed()"},
        {"animation_sync",
         ".animation_sync() has been removed\nPlease get in touch if this feature is essential for "
         "your project"},
        {"animation_wave", ".animation_wave() has been replaced by ruzovazo_anim_wave()"},
        {"animation_shake", ".animation_shake() has been replaced by ruzovazo_anim_shake()"},
        {"animation_rainbow", ".animation_rainbow() has been replaced by ruzovazo_anim_rainbow()"},
        {"animation_wobble", ".animation_wobble() has been replaced by ruzovazo_anim_wobble()"},
        {"animation_pulse", ".animation_pulse() has been replaced by ruzovazo_anim_pulse()"},
        {"animation_wheel", ".animation_wheel() has been replaced by ruzovazo_anim_wheel()"},
        {"animation_cycle", ".animation_cycle() has been replaced by ruzovazo_anim_cycle()"},
        {"animation_jitter", ".animation_jitter() has been replaced by ruzovazo_anim_jitter()"},
        {"animation_blink", ".animation_blink() has been replaced by ruzovazo_anim_blink()"},
    };
    for (const auto& c : cases) EXPECT_EQ(Caught(element, c.method), Raised(c.message)) << c.method;
    // 1 is the speed an element starts with, so the removed speed setter has not touched it.
    EXPECT_EQ(Field(element, "__animation_speed").Real(), 1) << "nothing changed";
}

TEST_F(ElementDrawTest, TheNullElementRefusesEveryPublicMethodOfTheElement) {
    const vnl::Value element = Get("Every");
    const vnl::Value nullElement = Draw(element);
    ASSERT_NE(nullElement.Object(), nullptr);
    // The names come from the element class's own statics, so a public method added there is
    // checked here without editing the test, and fails until the null element refuses it as well.
    const vnl::Value names =
        Call(vnl_fn_variable_struct_get_names,
             {vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_element)});
    int32_t checked = 0;
    for (int32_t i = 0; i < Length(names); ++i) {
        const std::string name = vnl::Index(names, i).Text();
        // Names that begin with two underscores are internal and are left out. Searching backwards
        // from position 0 makes rfind a test for a prefix.
        if (name.rfind("__", 0) == 0) continue;
        EXPECT_NE(Caught(nullElement, name.c_str()).find(kNullMessage), std::string::npos) << name;
        ++checked;
    }
    // Guards against an empty or cut-down list of names, with which the loop would pass having
    // checked little or nothing.
    EXPECT_GE(checked, 20);
    // Named outright, so they are tested whether or not the element's statics list them.
    for (const char* name : {"typewriter_in", "get_typewriter_pos", "region_detect", "sdf_feather"})
        EXPECT_NE(Caught(nullElement, name).find(kNullMessage), std::string::npos) << name;
}

}  // namespace element_draw_test
