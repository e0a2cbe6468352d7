// Model construction without a graphics device: the model cache entry and
// its name list, the rebuild warning and flush of a live model under the
// same key, the silent replacement of a collected or flushed one, the
// members as built, the generator state seeded from the element, the eleven
// steps in their order, pages through __new_page and their finalising; and
// a run of the real start-up whose object builds a model and lets it go.
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"
#include "tests/textlib/plain_element.h"
#include "tests/textlib/textlib_fixture.h"

namespace model_test {

VNL_FUNC(gc_collect);
VNL_FUNC(variable_struct_set);
VNL_FUNC(weak_ref_alive);
VNL_FUNC(weak_ref_create);
VNL_VAR(__cache_state);
VNL_VAR(__generator_state);
VNL_VAR(__new_page);
VNL_VAR(__flush);
VNL_VAR(__finalize_vertex_buffers);
VNL_VAR(held_model);
VNL_GLOBAL(__ruzovazo_class_model);

using textlib_fixture::ScriptSwap;

// Asks for a collection, which the runner makes over the next frames, and
// answers whether the weak reference's target is gone within that many.
bool CollectedWithin(RunnerHarness& harness, const vnl::Value& weak, int32_t frames) {
    vnl::Frame f("model_test_collect", nullptr, nullptr);
    vnl::Call(f, vnl_fn_gc_collect);
    for (int32_t i = 0; i < frames; ++i) {
        if (!vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool()) return true;
        harness.StepFrames(1);
    }
    return !vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool();
}
using textlib_fixture::TextlibRun;

// What the steps saw: their numbers in call order, and for each the model
// (self) and the generator state's element and direction.
struct StepCall {
    int32_t step;
    ZQObjectBase* self;
    ZQObjectBase* element;
    double bidi;  // -1 for undefined
};
std::vector<StepCall> g_steps;
std::vector<double> g_finalised;  // the freeze value of each page finalised (-1 undefined)
int32_t g_pagesToMake = 0;

vnl::Value Generator() {
    vnl::Frame f("model_test", nullptr, nullptr);
    return vnl::Member(textlib::System(f), vnl_var___generator_state);
}

RValue* RecordFinalise(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("model_test_finalise", self, other, result, argc, argv);
    g_finalised.push_back(f.Arg(0).IsUndefined() ? -1 : f.Arg(0).Real());
    return f.Return();
}

template <int32_t N>
RValue* RecordStep(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("model_test_step", self, other, result, argc, argv);
    const vnl::Value state = Generator();
    const vnl::Value bidi = vnl::Call(f, vnl_fn_variable_struct_get, state, "__overall_bidi");
    g_steps.push_back({N, f.SelfObject(), vnl::Call(f, vnl_fn_variable_struct_get, state, "__element").Object(),
                       bidi.IsUndefined() ? -1 : bidi.Real()});
    if (N == 7) {
        for (int32_t i = 0; i < g_pagesToMake; ++i) {
            const vnl::Value page =
                vnl::CallMethod(f, vnl::Call(f, vnl_fn_variable_struct_get, textlib::SelfValue(f), "__new_page"));
            vnl::Call(f, vnl_fn_variable_struct_set, page, "__finalize_vertex_buffers",
                      vnl::Method(f, RecordFinalise, false));
        }
    }
    return f.Return();
}

#define MODEL_TEST_STEP(n, name) \
    ScriptSwap step##n##_{"vnl_Script___ruzovazo_gen_" name, reinterpret_cast<CompiledFunction>(&RecordStep<n>)}

class ModelTest : public TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        g_steps.clear();
        g_finalised.clear();
        g_pagesToMake = 0;
        ASSERT_TRUE(Start());
    }
    vnl::Value Cache() { return vnl::Member(System(), vnl_var___cache_state); }
    vnl::Value Dict() { return Field(Cache(), "__mcache_dict"); }
    std::vector<std::string> Names() {
        const vnl::Value names = Field(Cache(), "__mcache_name_array");
        std::vector<std::string> out;
        for (int32_t i = 0; i < Call(vnl_fn_array_length, {names}).Int(); ++i) out.push_back(vnl::Index(names, i).Text());
        return out;
    }
    vnl::Value Build(const vnl::Value& element, const char* key) {
        vnl::Frame f("model_test", nullptr, nullptr);
        return vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, element, key);
    }
    vnl::Value Element(std::initializer_list<std::pair<const char*, vnl::Value>> fields = {}) {
        vnl::Frame f("model_test", nullptr, nullptr);
        return plain_element::Make(f, fields);
    }
    // The model the cache's weak reference names under key (undefined when dead or absent).
    vnl::Value Cached(const char* key) {
        const vnl::Value weak = Field(Dict(), key);
        if (weak.IsUndefined() || !Call(vnl_fn_weak_ref_alive, {weak}).Bool()) return vnl::Value();
        return Call(vnl_fn_variable_struct_get, {weak, "ref"});
    }
    size_t Rebuilds() { return LogLines("RedoveruVA: Warning! Rebuilding model").size(); }
    void On(const vnl::Value& model, const LinkRecord& method, std::initializer_list<vnl::Value> args = {}) {
        vnl::Frame f("model_test", nullptr, nullptr);
        textlib::CallOn(f, model, method, args);
    }

    MODEL_TEST_STEP(1, "1_model_limits_and_bezier_curves");
    MODEL_TEST_STEP(2, "2_parser");
    MODEL_TEST_STEP(3, "3_devanagari");
    MODEL_TEST_STEP(4, "4_build_words");
    MODEL_TEST_STEP(5, "5_finalize_bidi");
    MODEL_TEST_STEP(6, "6_build_lines");
    MODEL_TEST_STEP(7, "7_build_pages");
    MODEL_TEST_STEP(8, "8_position_glyphs");
    MODEL_TEST_STEP(9, "9_build_vbuff_grids");
    MODEL_TEST_STEP(11, "11_set_padding_flags");
};

TEST_F(ModelTest, ConstructionEntersTheCacheSetsItsMembersAndRunsTheStepsInOrder) {
    const vnl::Value element = Element({{"__allow_text_getter", true}, {"__freeze", true}, {"__bidi_hint", 6.0}});
    const vnl::Value model = Build(element, "key one");
    ASSERT_EQ(Cached("key one").Object(), model.Object());
    EXPECT_EQ(Names(), std::vector<std::string>{"key one"});
    EXPECT_EQ(Rebuilds(), 0u);

    EXPECT_EQ(Field(model, "__cache_name").Text(), "key one");
    EXPECT_EQ(Field(model, "__last_drawn").Real(), Field(State(), "__frames").Real());
    EXPECT_TRUE(HasField(model, "__frozen"));
    EXPECT_TRUE(Field(model, "__frozen").IsUndefined()) << "the freeze setting reaches only the pages";
    EXPECT_FALSE(Field(model, "__flushed").Bool());
    EXPECT_TRUE(Field(model, "__allow_text_getter").Bool());
    EXPECT_FALSE(Field(model, "__allow_glyph_data_getter").Bool());
    EXPECT_FALSE(Field(model, "__allow_line_data_getter").Bool());
    for (const char* zero : {"__pages", "__width", "__height", "__min_x", "__min_y", "__max_x", "__max_y"}) {
        EXPECT_EQ(Field(model, zero).Real(), 0) << zero;
    }
    EXPECT_TRUE(HasField(model, "__valign"));
    EXPECT_TRUE(Field(model, "__valign").IsUndefined());
    EXPECT_EQ(Field(model, "__fit_scale").Real(), 1);
    for (const char* flag : {"__wrapped", "__pad_bbox_l", "__pad_bbox_t", "__pad_bbox_r", "__pad_bbox_b", "__has_r2l",
                             "__has_arabic", "__has_thai", "__has_hebrew", "__has_devanagari", "__has_animation"}) {
        EXPECT_EQ(Field(model, flag).Kind(), uint32_t(VALUE_BOOL)) << flag;
        EXPECT_FALSE(Field(model, flag).Bool()) << flag;
    }
    EXPECT_EQ(Call(vnl_fn_array_length, {Field(model, "__pages_array")}).Int(), 0);

    // Eleven steps, in order, each on the model, after the state was seeded
    // with the element and its direction; step 10 (not swapped) finalised
    // the pages: there are none.
    std::vector<int32_t> order;
    for (const StepCall& s : g_steps) {
        order.push_back(s.step);
        EXPECT_EQ(s.self, model.Object()) << s.step;
        EXPECT_EQ(s.element, element.Object()) << s.step;
        EXPECT_EQ(s.bidi, 6) << s.step;
    }
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11}));
    EXPECT_TRUE(g_finalised.empty());

    // The class's members are shared, set on the first construction.
    const vnl::Value second = Build(Element(), "key two");
    EXPECT_EQ(Field(second, "__new_page").Object(), Field(model, "__new_page").Object());
    EXPECT_EQ(Field(second, "_generator_state").Object(), Generator().Object());
    EXPECT_TRUE(Field(Generator(), "__overall_bidi").IsUndefined()) << "no hint: the state's reset value";
    EXPECT_EQ(vnl::GetGlobal(vnl_global___ruzovazo_class_model).Kind(), uint32_t(VALUE_OBJECT));
}

TEST_F(ModelTest, ALiveModelUnderTheKeyIsFlushedWithAWarningOthersAreReplacedSilently) {
    const vnl::Value first = Build(Element(), "shared");
    const vnl::Value second = Build(Element(), "shared");
    ASSERT_EQ(LogLines("RedoveruVA: Warning! Rebuilding model"),
              std::vector<std::string>{"RedoveruVA: Warning! Rebuilding model \"shared\""});
    EXPECT_TRUE(Field(first, "__flushed").Bool());
    EXPECT_FALSE(Field(second, "__flushed").Bool());
    EXPECT_EQ(Cached("shared").Object(), second.Object());
    EXPECT_EQ(Names(), (std::vector<std::string>{"shared", "shared"}));

    // A flushed model under the key: replaced without a word. Flushing
    // removes the entry; a second flush changes nothing.
    On(second, vnl_var___flush);
    EXPECT_TRUE(Field(Dict(), "shared").IsUndefined());
    On(second, vnl_var___flush);
    Call(vnl_fn_variable_struct_set, {Dict(), "shared", Call(vnl_fn_weak_ref_create, {second})});
    ASSERT_EQ(Cached("shared").Object(), second.Object()) << "the entry names the flushed model again";
    const vnl::Value third = Build(Element(), "shared");
    EXPECT_EQ(Cached("shared").Object(), third.Object());
    EXPECT_EQ(Rebuilds(), 1u);

    // A collected model under the key: replaced without a word.
    Build(Element(), "lost");
    ASSERT_TRUE(CollectedWithin(harness_, Field(Dict(), "lost"), 20)) << "nothing held the model";
    const vnl::Value kept = Build(Element(), "lost");
    EXPECT_EQ(Cached("lost").Object(), kept.Object());
    EXPECT_EQ(Rebuilds(), 1u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"shared", "shared", "shared", "lost", "lost"}));
}

TEST_F(ModelTest, PagesComeThroughNewPageAndAreFinalisedInOrder) {
    g_pagesToMake = 3;
    const vnl::Value model = Build(Element({{"__freeze", true}}), "paged");
    const vnl::Value pages = Field(model, "__pages_array");
    ASSERT_EQ(Call(vnl_fn_array_length, {pages}).Int(), 3);
    EXPECT_EQ(Field(model, "__pages").Real(), 3);
    EXPECT_NE(vnl::Index(pages, 0).Object(), vnl::Index(pages, 1).Object());
    EXPECT_EQ(g_finalised, (std::vector<double>{1, 1, 1})) << "step 10 passes the element's freeze to each page";

    g_finalised.clear();
    On(model, vnl_var___finalize_vertex_buffers, {false});
    EXPECT_EQ(g_finalised, (std::vector<double>{0, 0, 0}));
}

// The start-up run, with the library's own steps: the probe's Create event
// builds a model for a plain element and finds it in the model cache,
// holding it in an instance variable; its Draw event lets it go.
struct Seen {
    bool realState = false;
    bool found = false;
    bool held = false;
};
Seen g_seen;

vnl::Value CacheEntry(vnl::Frame& f, const char* key) {
    const vnl::Value cache = vnl::Member(textlib::System(f), vnl_var___cache_state);
    return vnl::Call(f, vnl_fn_variable_struct_get, vnl::Call(f, vnl_fn_variable_struct_get, cache, "__mcache_dict"),
                     key);
}

void BuildingCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("model_test_create", self, other);
    g_seen.realState = vnl::Call(f, vnl_fn_variable_struct_get, Generator(), "__glyph_grid").Kind() != VALUE_UNDEFINED;
    const vnl::Value model =
        vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, plain_element::Make(f), "probe text");
    vnl::Set(f, vnl_var_held_model, model);
    const vnl::Value weak = CacheEntry(f, "probe text");
    g_seen.found = vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool() &&
                   vnl::Call(f, vnl_fn_variable_struct_get, weak, "ref").Object() == model.Object();
}

void DroppingDraw(CInstance* self, CInstance* other) {
    vnl::Frame f("model_test_draw", self, other);
    g_seen.held = vnl::Get(f, vnl_var_held_model).Object() != nullptr;
    vnl::Set(f, vnl_var_held_model, vnl::Value());
}

class ModelRunTest : public TextlibRun {
protected:
    ScriptSwap create_{"vnl_Object_obj_textlib_probe_Create_0", reinterpret_cast<CompiledFunction>(&BuildingCreate)};
    ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0", reinterpret_cast<CompiledFunction>(&DroppingDraw)};
};

TEST_F(ModelRunTest, AGameObjectBuildsAModelAndTheCacheLetsItGo) {
    g_seen = {};
    ASSERT_TRUE(Start());
    harness_.StepFrames(1);
    EXPECT_TRUE(g_seen.realState) << "the library's generator state is the real one";
    EXPECT_TRUE(g_seen.found) << "the model is found under its key";
    EXPECT_TRUE(g_seen.held);
    vnl::Frame f("model_test", nullptr, nullptr);
    const vnl::Value weak = CacheEntry(f, "probe text");
    ASSERT_FALSE(weak.IsUndefined());
    EXPECT_TRUE(CollectedWithin(harness_, weak, 20)) << "dropped and collected";
}

}  // namespace model_test
