// The element's uniforms of the text shader on the fixture's run, read
// from the null device's record of a rectangle drawn through the shader
// right after: the values of each group, and for the groups sent only on a
// change, marks set beforehand that a call must leave alone (a uniform keeps
// its value between draws, so a mark still there means nothing was sent).
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_globals.h"
#include "tests/game/code/shader_record.h"
#include "tests/textlib/element_test_support.h"

namespace element_uniforms_test {

VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(shader_set_uniform_i);
VNL_VAR(__calls);

using element_test_support::ElementRun;

// The index by which recorded draws are picked out and their uniforms read back; selecting the
// shader and fetching handles go through textlib::TextShader() instead.
constexpr int32_t kTextShader = game::shd_ruzovazo_text;

// The stand-in typist's two methods: each appends its name, self and
// arguments to the typist's __calls.
std::vector<std::string> g_typistCalls;
// Calls land in the global g_typistCalls, shared by both methods so that their order shows, and
// emptied in SetUp so that no test sees another's calls.
RValue* TypistTick(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("element_uniforms_test::TypistTick", self, other, result, argc, argv);
    // The element is logged by its object's address and the scope through std::to_string of a
    // double, so a scope of 77 reads "77.000000". A test's expected string has to be built the
    // same way.
    g_typistCalls.push_back("__tick " + std::to_string(argc) + " " +
                            std::to_string(reinterpret_cast<uintptr_t>(f.Arg(0).Object())) + " " +
                            std::to_string(f.Arg(1).Real()) + " self " +
                            std::to_string(reinterpret_cast<uintptr_t>(f.SelfObject())));
    return f.Return();
}
RValue* TypistUniforms(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                       RValue** argv) {
    vnl::ScriptScope f("element_uniforms_test::TypistUniforms", self, other, result, argc, argv);
    g_typistCalls.push_back("__set_shader_uniforms " + std::to_string(argc) + " self " +
                            std::to_string(reinterpret_cast<uintptr_t>(f.SelfObject())));
    return f.Return();
}

// A test queues marks, calls Draw and compares what the rectangle's draw recorded. A mark read
// back unchanged means the element left that uniform alone; another value means it was sent. Marks
// therefore need values that the element would not send itself, which is why 9 and 7 are used.
class ElementUniformsTest : public ElementRun {
protected:
    void SetUp() override {
        ElementRun::SetUp();
        g_typistCalls.clear();
    }
    // Needs the run to be on the null device: for any other device type the cast gives null and
    // there is nothing to dereference.
    NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }

    // The element's uniforms set with the text shader selected, then marks
    // for the next call, if any; answers the draw of a rectangle between.
    NullGfxDraw Draw(const vnl::Value& element, const vnl::Value& typist = vnl::Value(),
                     double scope = 0) {
        // Earlier draws are dropped first, so that the count of one below is about this rectangle
        // alone.
        Device().ClearRecord();
        Call(vnl_fn_shader_set, {textlib::TextShader()});
        // The marks run after the shader is selected and before the element's call: later, they
        // would overwrite the very values under test. They are then cleared, so each mark serves
        // one Draw and has to be queued again for the next.
        for (const auto& mark : marks_) mark();
        marks_.clear();
        On(element, "__set_standard_uniforms", {typist, scope});
        {
            // The inner block sets the order: the rectangle submits in its constructor, the shader
            // is reset, and only then does the destructor free the buffer and format that the draw
            // used.
            vnl::Frame f("element_uniforms_test", nullptr, nullptr);
            element_test_support::TextRectangle rectangle(f, 0, 0, 4, 4);
            Call(vnl_fn_shader_reset);
        }
        const std::vector<NullGfxDraw> draws =
            shader_record::DrawsThrough(kTextShader, Device().Draws());
        // EXPECT lets the test go on after a failure, so an empty record answers a default draw
        // instead of calling back() on an empty vector.
        EXPECT_EQ(draws.size(), 1u);
        return draws.empty() ? NullGfxDraw{} : draws.back();
    }
    vnl::Value Handle(const char* name) {
        return Call(vnl_fn_shader_get_uniform, {textlib::TextShader(), name});
    }
    // Marks set before the next Draw's call: floats, an integer, an array.
    void Mark(const char* name, std::vector<double> values) {
        // Nothing is sent yet: the lambda copies the values but keeps only the pointer to the
        // name, so the name must live until the next Draw. String literals do.
        marks_.push_back([this, name, values] {
            // The handle takes the first place, so the size is one more than the number of floats:
            // {9, 9} gives 3 and lands in the two-float case.
            std::vector<vnl::Value> args{Handle(name)};
            for (double v : values) args.emplace_back(v);
            vnl::Frame f("element_uniforms_test", nullptr, nullptr);
            switch (args.size()) {
                case 2:
                    vnl::Call(f, vnl_fn_shader_set_uniform_f, args[0], args[1]);
                    break;
                case 3:
                    vnl::Call(f, vnl_fn_shader_set_uniform_f, args[0], args[1], args[2]);
                    break;
                case 4:
                    vnl::Call(f, vnl_fn_shader_set_uniform_f, args[0], args[1], args[2], args[3]);
                    break;
                // This is the four-float case and reads args[4], so callers must pass between one
                // and four values.
                default:
                    vnl::Call(f, vnl_fn_shader_set_uniform_f, args[0], args[1], args[2], args[3],
                              args[4]);
            }
        });
    }
    void MarkInt(const char* name, int32_t value) {
        // Integer uniforms have a setter of their own, and their marks are read back with Int, not
        // Floats.
        marks_.push_back([this, name, value] {
            Call(vnl_fn_shader_set_uniform_i, {Handle(name), value});
        });
    }
    void MarkArray(const char* name, double value, int32_t count) {
        marks_.push_back([this, name, value, count] {
            vnl::Frame f("element_uniforms_test", nullptr, nullptr);
            // Starts empty and is filled index by index up to count elements, all holding the same
            // value.
            vnl::Value array = vnl::Array(f, {});
            for (int32_t i = 0; i < count; ++i) textlib::SetIndex(f, array, i, value);
            vnl::Call(f, vnl_fn_shader_set_uniform_f_array, Handle(name), array);
        });
    }
    // Covers the same five uniforms as ExpectEffects; a uniform added to one has to be added to
    // the other, or a check would compare against a mark that was never set.
    void MarkEffects(double value) {
        Mark("u_vGradient", {value, value, value, value});
        Mark("u_vSkew", {value, value});
        Mark("u_vFlash", {value, value, value, value});
        Mark("u_vRegionActive", {value, value});
        Mark("u_vRegionColour", {value, value, value, value});
    }

    static std::vector<float> Floats(const NullGfxDraw& draw, const char* name, int count) {
        // A result of another length fails here under the uniform's name, which tells a wrong name
        // or size apart from a wrong value.
        std::vector<float> values = shader_record::Uniform(kTextShader, draw, name, count);
        EXPECT_EQ(values.size(), size_t(count)) << name << " is reflected with room for " << count;
        return values;
    }
    // A float array's elements: one to each 16 bytes of the constants.
    static std::vector<float> Elements(const NullGfxDraw& draw, const char* name, int count) {
        // The last element needs only its first float, hence the + 1 in place of a full four. For
        // 21 elements, 20 * 4 + 1 = 81 floats are read, and indices 0, 4, ... 80 give the 21
        // values.
        const std::vector<float> raw =
            shader_record::Uniform(kTextShader, draw, name, (count - 1) * 4 + 1);
        EXPECT_EQ(raw.size(), size_t((count - 1) * 4 + 1))
            << name << " is reflected with room for " << count;
        std::vector<float> values;
        for (size_t i = 0; i < raw.size(); i += 4) values.push_back(raw[i]);
        return values;
    }
    static std::vector<float> All(float value, int count) {
        // Parentheses, not braces: this asks for count copies of value, where braces would mean a
        // list of two elements.
        return std::vector<float>(size_t(count), value);
    }
    static int32_t Int(const NullGfxDraw& draw, const char* name) {
        const std::vector<float> raw = Floats(draw, name, 1);
        // The record hands out floats, but an integer uniform's four bytes hold an integer's bits,
        // so they are copied over unchanged; a cast would convert the number instead. If nothing
        // was read, -1 stays, which no test expects.
        int32_t value = -1;
        if (!raw.empty()) std::memcpy(&value, raw.data(), sizeof value);
        return value;
    }
    void ExpectEffects(const NullGfxDraw& draw, float value) {
        EXPECT_EQ(Floats(draw, "u_vGradient", 4), All(value, 4));
        EXPECT_EQ(Floats(draw, "u_vSkew", 2), All(value, 2));
        EXPECT_EQ(Floats(draw, "u_vFlash", 4), All(value, 4));
        EXPECT_EQ(Floats(draw, "u_vRegionActive", 2), All(value, 2));
        EXPECT_EQ(Floats(draw, "u_vRegionColour", 4), All(value, 4));
    }
    // These methods send no uniforms, so when a typist is given, any change to a mark comes from
    // the element's own call.
    vnl::Value Typist() {
        vnl::Frame f("element_uniforms_test", nullptr, nullptr);
        const vnl::Value typist = vnl::Struct();
        SetFields(typist, {{"__tick", vnl::Method(f, TypistTick, false)},
                           {"__set_shader_uniforms", vnl::Method(f, TypistUniforms, false)}});
        return typist;
    }
    static std::string Address(const vnl::Value& object) {
        // Must give the same text as the typist's methods log, since the two are compared as
        // strings.
        return std::to_string(reinterpret_cast<uintptr_t>(object.Object()));
    }

    // Filled by the Mark methods, run in the order queued and emptied by Draw.
    std::vector<std::function<void()>> marks_;
};

TEST_F(ElementUniformsTest, ClockBlendAndBlinkOnEveryCall) {
    const vnl::Value element = New("Hi");
    SetFields(element, {{"__animation_time", 1234.0},
                        {"__blend_colour", double(0x336699)},
                        {"__blend_alpha", 0.5},
                        {"__animation_blink_state", false}});
    const NullGfxDraw draw = Draw(element);
    EXPECT_EQ(Floats(draw, "u_fTime", 1), All(1234, 1));
    // Red is the lowest byte of a colour: 0x336699 gives red 0x99 = 153, or 0.6, then green 0.4
    // and blue 0.2, with the alpha last. The comparison is exact, so the expected values are
    // worked out in double and then narrowed to float.
    EXPECT_EQ(Floats(draw, "u_vColourBlend", 4),
              (std::vector<float>{float(0x99 * (1.0 / 255)), float(0x66 * (1.0 / 255)),
                                  float(0x33 * (1.0 / 255)), 0.5f}));
    EXPECT_EQ(Floats(draw, "u_fBlinkState", 1), All(0, 1));
    SetField(element, "__animation_blink_state", true);
    EXPECT_EQ(Floats(Draw(element), "u_fBlinkState", 1), All(1, 1));
}

TEST_F(ElementUniformsTest, EffectUniformsAreZeroedOnceAndSentWhileAnEffectIsUsed) {
    const vnl::Value plain = New("plain");
    MarkEffects(9);
    ExpectEffects(Draw(plain), 0);
    MarkEffects(9);
    {
        SCOPED_TRACE("nothing sent by the second plain element");
        // Another element is used on purpose: that its marks stay at 9 shows that the zeroing is
        // remembered across elements, not for each one.
        ExpectEffects(Draw(New("plain too")), 9);
    }

    const vnl::Value skewed = New("skewed");
    SetField(skewed, "__skew_x", 0.5);
    MarkEffects(9);
    const NullGfxDraw draw = Draw(skewed);
    // One field in use sends the whole group, so the marks on the other four uniforms go too. The
    // flash reads 1, 1, 1, 0 and not four zeros, which tells an element's own initial values from
    // the zeroing that a plain element does.
    EXPECT_EQ(Floats(draw, "u_vGradient", 4), All(0, 4));
    EXPECT_EQ(Floats(draw, "u_vSkew", 2), (std::vector<float>{0.5f, 0}));
    EXPECT_EQ(Floats(draw, "u_vFlash", 4), (std::vector<float>{1, 1, 1, 0}))
        << "white flash at alpha 0";
    EXPECT_EQ(Floats(draw, "u_vRegionActive", 2), All(0, 2));
    EXPECT_EQ(Floats(draw, "u_vRegionColour", 4), All(0, 4));
    MarkEffects(9);
    EXPECT_EQ(Floats(Draw(skewed), "u_vSkew", 2), (std::vector<float>{0.5f, 0}))
        << "sent at every call";
    MarkEffects(9);
    SCOPED_TRACE("the next plain element zeroes all five");
    // The skewed element's draws ended the zeroed state, so the plain element that was drawn first
    // has to send zeros again, over the flash's white as well.
    ExpectEffects(Draw(plain), 0);
}

TEST_F(ElementUniformsTest, EachEffectFieldSendsItsValues) {
    const vnl::Value element = New("effects");
    // Each colour has a single full channel, so a swapped byte order would show: 0xFF0000 is blue
    // and must arrive as 0, 0, 1, while 0x0000FF is red and arrives as 1, 0, 0. The fractions are
    // exact in binary, so no rounding enters the comparison.
    SetFields(element, {{"__gradient_colour", double(0xFF0000)},
                        {"__gradient_alpha", 0.25},
                        {"__skew_y", -2.0},
                        {"__flash_colour", double(0x00FF00)},
                        {"__flash_alpha", 0.75},
                        {"__region_glyph_start", 3.0},
                        {"__region_glyph_end", 7.0},
                        {"__region_colour", double(0x0000FF)},
                        {"__region_blend", 0.5}});
    const NullGfxDraw draw = Draw(element);
    EXPECT_EQ(Floats(draw, "u_vGradient", 4), (std::vector<float>{0, 0, 1, 0.25f}));
    EXPECT_EQ(Floats(draw, "u_vSkew", 2), (std::vector<float>{0, -2}));
    EXPECT_EQ(Floats(draw, "u_vFlash", 4), (std::vector<float>{0, 1, 0, 0.75f}));
    EXPECT_EQ(Floats(draw, "u_vRegionActive", 2), (std::vector<float>{3, 7}));
    EXPECT_EQ(Floats(draw, "u_vRegionColour", 4), (std::vector<float>{1, 0, 0, 0.5f}));
}

TEST_F(ElementUniformsTest, AnimationPropertiesAreSentOncePerChange) {
    const vnl::Value state = State();
    const vnl::Value element = New("animated");
    // Start-up leaves the defaults to be sent.
    ASSERT_TRUE(Field(state, "__shader_anim_desync").Bool());
    // The flags belong to the library's state, not to the element. This first draw sends the 21
    // values and lowers __shader_anim_desync, which the next draw depends on.
    const std::vector<float> defaults = Elements(Draw(element), "u_aDataFields", 21);
    ASSERT_EQ(defaults.size(), 21u);
    EXPECT_EQ(defaults[0], 4);
    EXPECT_EQ(defaults[16], 255);
    EXPECT_EQ(defaults[20], 0.25f);
    EXPECT_FALSE(Field(state, "__shader_anim_desync").Bool());
    EXPECT_TRUE(Field(state, "__shader_anim_default").Bool()) << "recorded from the reset's flag";

    MarkArray("u_aDataFields", 9, 21);
    // With the flag now down, the same element leaves all 21 marks in place.
    EXPECT_EQ(Elements(Draw(element), "u_aDataFields", 21), All(9, 21))
        << "no change, nothing sent";

    // The flag was lowered by the first draw, so it is raised again by hand along with the
    // disabling. With __shader_anim_desync_to_default false, __shader_anim_default must end up
    // false too, the opposite of the first send.
    SetFields(state, {{"__shader_anim_disabled", true},
                      {"__shader_anim_desync", true},
                      {"__shader_anim_desync_to_default", false}});
    MarkArray("u_aDataFields", 9, 21);
    // Disabled does not mean all zeros: element 16 stays at 255 and elements 17 and 18 are 1.
    std::vector<float> neutral = All(0, 21);
    neutral[16] = 255;
    neutral[17] = neutral[18] = 1;
    EXPECT_EQ(Elements(Draw(element), "u_aDataFields", 21), neutral);
    EXPECT_FALSE(Field(state, "__shader_anim_desync").Bool());
    EXPECT_FALSE(Field(state, "__shader_anim_default").Bool());
}

TEST_F(ElementUniformsTest, ABezierIsSentWhileUsedAndZeroedOnceAfter) {
    const vnl::Value curved = New("curved");
    vnl::Frame f("element_uniforms_test", nullptr, nullptr);
    const vnl::Value bezier = Field(curved, "__bezier_array");
    // The writes go into the element's own array, so nothing has to be stored back; the draws
    // below read 1 to 6 from it.
    for (int32_t i = 0; i < 6; ++i) textlib::SetIndex(f, bezier, i, double(i + 1));
    SetField(curved, "__bezier_using", true);
    const vnl::Value straight = New("straight");

    MarkArray("u_aBezier", 9, 6);
    // This draw has to come before any curved one: once a curve has been sent, a straight element
    // does send zeros.
    EXPECT_EQ(Elements(Draw(straight), "u_aBezier", 6), All(9, 6)) << "no curve was sent yet";
    EXPECT_EQ(Elements(Draw(curved), "u_aBezier", 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    MarkArray("u_aBezier", 9, 6);
    EXPECT_EQ(Elements(Draw(curved), "u_aBezier", 6), (std::vector<float>{1, 2, 3, 4, 5, 6}))
        << "at every call";
    // No marks are set here, because the curve's 1 to 6 are still in the uniform; reading zeros
    // proves that the straight element replaced them.
    EXPECT_EQ(Elements(Draw(straight), "u_aBezier", 6), All(0, 6));
    MarkArray("u_aBezier", 9, 6);
    EXPECT_EQ(Elements(Draw(straight), "u_aBezier", 6), All(9, 6)) << "zeroed once";
}

TEST_F(ElementUniformsTest, TheTypewriterIsTheTypistsTheRevealsOrOff) {
    // The method is kept out of this list because it is also sent when there is neither typist nor
    // reveal, while these two are sent only for a reveal.
    const char* const typewriter[] = {"u_iTypewriterUseLines", "u_iTypewriterCharMax"};
    const auto markTypewriter = [&] {
        for (const char* name : typewriter) MarkInt(name, 7);
        MarkInt("u_iTypewriterMethod", 7);
        Mark("u_fTypewriterSmoothness", {9});
        Mark("u_vTypewriterStartPos", {9, 9});
        Mark("u_vTypewriterStartScale", {9, 9});
        Mark("u_fTypewriterStartRotation", {9});
        Mark("u_fTypewriterAlphaDuration", {9});
        MarkArray("u_fTypewriterWindowArray", 9, 6);
    };
    // Pass false for method where the element is expected to send the method itself; the caller
    // then checks its value.
    const auto expectMarks = [&](const NullGfxDraw& draw, bool method) {
        for (const char* name : typewriter) EXPECT_EQ(Int(draw, name), 7) << name;
        if (method) {
            EXPECT_EQ(Int(draw, "u_iTypewriterMethod"), 7);
        }
        EXPECT_EQ(Floats(draw, "u_fTypewriterSmoothness", 1), All(9, 1));
        EXPECT_EQ(Floats(draw, "u_vTypewriterStartPos", 2), All(9, 2));
        EXPECT_EQ(Floats(draw, "u_vTypewriterStartScale", 2), All(9, 2));
        EXPECT_EQ(Floats(draw, "u_fTypewriterStartRotation", 1), All(9, 1));
        EXPECT_EQ(Floats(draw, "u_fTypewriterAlphaDuration", 1), All(9, 1));
        EXPECT_EQ(Elements(draw, "u_fTypewriterWindowArray", 6), All(9, 6));
    };

    // Neither typist nor reveal: the method alone, 0.
    const vnl::Value element = New("typed");
    markTypewriter();
    NullGfxDraw draw = Draw(element);
    EXPECT_EQ(Int(draw, "u_iTypewriterMethod"), 0);
    expectMarks(draw, false);

    // The element's reveal.
    vnl::Frame f("element_uniforms_test", nullptr, nullptr);
    const vnl::Value window = Field(element, "__tw_reveal_window_array");
    for (int32_t i = 0; i < 6; ++i) textlib::SetIndex(f, window, i, double(10 * i));
    // The 5 turns the reveal on but is not itself among the values checked below: the character
    // maximum is 0, and the window array arrives just as it was filled.
    SetField(element, "__tw_reveal", 5.0);
    markTypewriter();
    draw = Draw(element);
    EXPECT_EQ(Int(draw, "u_iTypewriterUseLines"), 0);
    EXPECT_EQ(Int(draw, "u_iTypewriterMethod"), 1);
    EXPECT_EQ(Int(draw, "u_iTypewriterCharMax"), 0);
    EXPECT_EQ(Floats(draw, "u_fTypewriterSmoothness", 1), All(0, 1));
    EXPECT_EQ(Floats(draw, "u_vTypewriterStartPos", 2), All(0, 2));
    // The start scale and the alpha duration are 1 where the other start values are 0, so a reveal
    // cannot be checked as a plain zeroing.
    EXPECT_EQ(Floats(draw, "u_vTypewriterStartScale", 2), All(1, 2));
    EXPECT_EQ(Floats(draw, "u_fTypewriterStartRotation", 1), All(0, 1));
    EXPECT_EQ(Floats(draw, "u_fTypewriterAlphaDuration", 1), All(1, 1));
    EXPECT_EQ(Elements(draw, "u_fTypewriterWindowArray", 6),
              (std::vector<float>{0, 10, 20, 30, 40, 50}));

    // A typist: its two methods, once each and in order, on the typist with
    // the element and the scope; none of the element's reveal values.
    const vnl::Value typist = Typist();
    markTypewriter();
    // The element still has its reveal of 5 from above, so this also shows that a typist takes
    // precedence over it.
    draw = Draw(element, typist, 77);
    // With a typist even the method's mark must survive, as the element leaves the whole group to
    // the typist's __set_shader_uniforms.
    expectMarks(draw, true);
    EXPECT_EQ(g_typistCalls,
              (std::vector<std::string>{
                  "__tick 2 " + Address(element) + " 77.000000 self " + Address(typist),
                  "__set_shader_uniforms 0 self " + Address(typist),
              }));
}

TEST_F(ElementUniformsTest, DistanceFieldShadowAndOutline) {
    const vnl::Value element = New("outlined");
    SetFields(element, {{"__sdf_shadow_xoffset", 2.0},
                        {"__sdf_shadow_yoffset", -3.0},
                        {"__sdf_shadow_softness", 0.25},
                        {"__sdf_shadow_colour", double(0x00FF00)},
                        {"__sdf_shadow_alpha", 0.5},
                        {"__sdf_outline_colour", double(0x0000FF)},
                        {"__sdf_outline_thickness", 1.5}});
    const NullGfxDraw draw = Draw(element);
    // Offset and softness share one uniform: x, y, then softness. The outline colour has three
    // components and no alpha, unlike the shadow's four.
    EXPECT_EQ(Floats(draw, "u_vShadowOffsetAndSoftness", 3), (std::vector<float>{2, -3, 0.25f}));
    EXPECT_EQ(Floats(draw, "u_vShadowColour", 4), (std::vector<float>{0, 1, 0, 0.5f}));
    EXPECT_EQ(Floats(draw, "u_vOutlineColour", 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(Floats(draw, "u_fOutlineThickness", 1), All(1.5f, 1));

    // Sent at every call, initial values too.
    Mark("u_vShadowColour", {9, 9, 9, 9});
    Mark("u_vOutlineColour", {9, 9, 9});
    // A new element's shadow and outline colours are all zero, yet they must replace the 9s: this
    // group has no skipping of unused values, unlike the effect uniforms.
    const NullGfxDraw plain = Draw(New("plain"));
    EXPECT_EQ(Floats(plain, "u_vShadowColour", 4), All(0, 4));
    EXPECT_EQ(Floats(plain, "u_vOutlineColour", 3), All(0, 3));
}

}  // namespace element_uniforms_test
