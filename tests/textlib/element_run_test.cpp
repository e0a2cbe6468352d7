// A text element in the real start-up on the fixture's data, nothing faked:
// the library's global scripts bind their names as the data's global-script
// list runs them; the probe object's Create event (the test's body in its
// place, written with the authoring layer) makes an element with `new` and
// builds its model through the real generator; its Draw event selects the
// text shader by name, sets the element's uniforms and draws a rectangle
// through it, which the null device records with the element's blend.
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_globals.h"
#include "tests/game/code/shader_record.h"
#include "tests/textlib/element_test_support.h"
#include "textlib/font/ruzovazo_font.h"

namespace element_run_test {

VNL_FUNC(is_method);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set);
VNL_VAR(probe_element);
VNL_VAR(__blend_colour);
VNL_VAR(__blend_alpha);
VNL_VAR(__get_model);
VNL_VAR(__set_standard_uniforms);
VNL_VAR(__model_cache_name);
VNL_VAR(__pages);
VNL_GLOBAL(__ruzovazo_class_element);

using textlib_fixture::ScriptSwap;
using textlib_fixture::TextlibRun;

struct Seen {
    std::string key;
    double pages = -1;
    int32_t draws = 0;
};
Seen g_seen;

void CreateElement(CInstance* self, CInstance* other) {
    vnl::Frame f("element_run_test_create", self, other);
    f.Line(1);
    const vnl::Value element =
        vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_element, "Привет Keeper");
    vnl::SetMember(element, vnl_var___blend_colour, double(0x336699));
    vnl::SetMember(element, vnl_var___blend_alpha, 0.5);
    vnl::Set(f, vnl_var_probe_element, element);
    f.Line(2);
    const vnl::Value model = textlib::CallOn(f, element, vnl_var___get_model, {true});
    g_seen.pages = model.Object() != nullptr ? vnl::Member(model, vnl_var___pages).Real() : -1;
    g_seen.key = vnl::Member(element, vnl_var___model_cache_name).Text();
}

void DrawElement(CInstance* self, CInstance* other) {
    vnl::Frame f("element_run_test_draw", self, other);
    f.Line(1);
    const vnl::Value element = vnl::Get(f, vnl_var_probe_element);
    vnl::Call(f, vnl_fn_shader_set, vnl::Call(f, vnl_fn_asset_get_index, "__shd_ruzovazo_text"));
    textlib::CallOn(f, element, vnl_var___set_standard_uniforms,
                    {vnl::Value(), textlib::SelfValue(f)});
    {
        element_test_support::TextRectangle rectangle(f, 10, 10, 20, 20);
        vnl::Call(f, vnl_fn_shader_reset);
    }
    ++g_seen.draws;
}

class ElementRunTest : public TextlibRun {
protected:
    void TearDown() override {
        g_seen = {};
        TextlibRun::TearDown();
    }
    ScriptSwap create_{"vnl_Object_obj_textlib_probe_Create_0",
                       reinterpret_cast<CompiledFunction>(&CreateElement)};
    ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0",
                     reinterpret_cast<CompiledFunction>(&DrawElement)};
};

TEST_F(ElementRunTest, AGameObjectMakesAnElementAndDrawsThroughTheTextShaderWithItsBlend) {
    g_seen = {};
    ASSERT_TRUE(Start());
    NullGfxDevice& device = *dynamic_cast<NullGfxDevice*>(g_pDevice);
    device.ClearRecord();
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Log().find(std::string("Zeroruru Zavuri ") + textlib::kVersion + ":"),
              std::string::npos)
        << "no library error";
    EXPECT_TRUE(
        Call(vnl_fn_is_method, {vnl::GetGlobal(vnl_global___ruzovazo_class_element)}).Bool())
        << "the class's global script bound its name";

    EXPECT_EQ(g_seen.pages, 1) << "one page laid out by the generator";
    EXPECT_EQ(g_seen.key,
              "Привет "
              "Keeper:ruzovazo_fallback_font:16777215:0:0:1:-1:-1:100%:0:-1:-1:0:0:1:0,0,0,0,0,0:"
              "undefined:"
              "0:0:0:0:0:0:null:");
    ASSERT_GE(g_seen.draws, 1);

    const std::vector<NullGfxDraw> draws =
        shader_record::DrawsThrough(game::shd_ruzovazo_text, device.Draws());
    ASSERT_EQ(draws.size(), size_t(g_seen.draws)) << "one rectangle a Draw event";
    const std::vector<float> blend =
        shader_record::Uniform(game::shd_ruzovazo_text, draws.back(), "u_vColourBlend", 4);
    EXPECT_EQ(blend, (std::vector<float>{float(0x99 * (1.0 / 255)), float(0x66 * (1.0 / 255)),
                                         float(0x33 * (1.0 / 255)), 0.5f}));
}

}  // namespace element_run_test
