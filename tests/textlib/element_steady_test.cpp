// Steady state on the fixture's run (null device), nothing faked: the
// probe's Draw event, game code through the authoring layer, draws 30 texts
// with ruzovazo(text).draw(x, y) every frame. After the first frame no model
// is built again for 600 frames: the model cache's name list (one entry a
// build) keeps its length, and each text keeps the element and the model
// (held by weak references, so that neither address can be reused) it had
// after the first frame.
#include <string>

#include "tests/textlib/element_test_support.h"
#include "textlib/font/ruzovazo_font.h"

namespace element_steady_test {

VNL_GLOBAL(element_steady_test_first);
VNL_VAR(draw);
VNL_VAR(__model);
VNL_FUNC(array_push);
VNL_FUNC(weak_ref_alive);
VNL_FUNC(weak_ref_create);

constexpr int32_t kTexts = 30;
int32_t g_draws = 0;
int32_t g_changed = 0;

// Each frame: the 30 texts drawn; in the first, weak references to each
// element and its model are kept, and in later frames compared.
void DrawThirty(CInstance* self, CInstance* other) {
    vnl::Frame f("element_steady_test_draw", self, other);
    const vnl::Value first = vnl::GetGlobal(vnl_global_element_steady_test_first);
    const bool recording = vnl::Call(f, vnl_fn_array_length, first).Int() == 0;
    for (int32_t i = 0; i < kTexts; ++i) {
        f.Line(i);
        const vnl::Value element =
            vnl::Call(f, vnl_self_vnl_Script_ruzovazo, "Текст " + std::to_string(i));
        if (!textlib::CallOn(f, element, vnl_var_draw, {10.0, 12.0 * i}).IsUndefined()) ++g_draws;
        const vnl::Value model = vnl::Member(element, vnl_var___model);
        if (recording) {
            vnl::Call(f, vnl_fn_array_push, first, vnl::Call(f, vnl_fn_weak_ref_create, element));
            vnl::Call(f, vnl_fn_array_push, first, vnl::Call(f, vnl_fn_weak_ref_create, model));
            continue;
        }
        const vnl::Value oldElement = vnl::Index(first, 2 * i),
                         oldModel = vnl::Index(first, 2 * i + 1);
        const bool same =
            vnl::Call(f, vnl_fn_weak_ref_alive, oldElement).Bool() &&
            vnl::Call(f, vnl_fn_weak_ref_alive, oldModel).Bool() &&
            vnl::Call(f, vnl_fn_variable_struct_get, oldElement, "ref").Object() ==
                element.Object() &&
            vnl::Call(f, vnl_fn_variable_struct_get, oldModel, "ref").Object() == model.Object();
        if (!same) ++g_changed;
    }
}

class ElementSteadyTest : public element_test_support::ElementRun {
protected:
    void SetUp() override {
        g_draws = g_changed = 0;
        ElementRun::SetUp();
        vnl::Frame f("element_steady_test", nullptr, nullptr);
        vnl::SetGlobal(vnl_global_element_steady_test_first, vnl::Array(f, {}));
    }
    void TearDown() override {
        vnl::SetGlobal(vnl_global_element_steady_test_first, vnl::Value());
        ElementRun::TearDown();
    }
    textlib_fixture::ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0",
                                      reinterpret_cast<CompiledFunction>(&DrawThirty)};
};

TEST_F(ElementSteadyTest, ThirtyTextsDrawnEveryFrameBuildTheirModelsOnce) {
    const vnl::Value builds = Field(Cache(), "__mcache_name_array");
    const int32_t before = Length(builds);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    ASSERT_EQ(g_draws, kTexts);
    EXPECT_EQ(Length(builds), before + kTexts) << "one model a text in the first frame";
    ASSERT_EQ(harness_.StepFrames(600), 600);
    EXPECT_EQ(g_draws, kTexts * 601);
    EXPECT_EQ(Length(builds), before + kTexts) << "no model built after the first frame";
    EXPECT_EQ(g_changed, 0) << "every text kept its element and its model";
}

}  // namespace element_steady_test
