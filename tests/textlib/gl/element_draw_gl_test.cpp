// First text on screen, end to end on the OpenGL device (SDL's offscreen
// driver on Mesa) through the harness on the real start-up, no service
// faked: the fixture's probe object, native code through the authoring
// layer, calls ruzovazo("Привет").draw(100, 100) in its Draw event under a
// world matrix of its own, with the fallback font. The frame read back has
// the glyphs inside their box and nothing outside, the object's matrix is
// as it set it, and once it stops drawing and the collector runs, the
// element, its model, its vertex buffers and grids are gone within the
// frames the tick's sweeps take.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace element_draw_gl_test {

VNL_GLOBAL(element_draw_gl_test_hold);
VNL_VAR(draw);
VNL_VAR(__model);
VNL_VAR(__get_width);
VNL_VAR(__get_height);
VNL_VAR(__cache_state);
VNL_VAR(__gc_vbuff_ids);
VNL_VAR(__gc_grid_ids);
VNL_FUNC(array_create);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(ds_exists);
VNL_FUNC(gc_collect);
VNL_FUNC(matrix_build);
VNL_FUNC(matrix_get);
VNL_FUNC(matrix_set);
VNL_FUNC(vertex_buffer_exists);
VNL_FUNC(variable_struct_get);
VNL_FUNC(weak_ref_alive);
VNL_FUNC(weak_ref_create);

constexpr int32_t kMatrixWorld = 2;
constexpr double kShiftX = 5, kShiftY = 7;

struct Seen {
    bool drawing = true;
    int32_t draws = 0;
    std::vector<double> before, after;
};
Seen g_seen;

std::vector<double> Numbers(const vnl::Value& matrix) {
    std::vector<double> numbers;
    for (int32_t i = 0; i < 16; ++i) numbers.push_back(vnl::Index(matrix, i).Real());
    return numbers;
}

// The probe's Draw event: a world matrix of its own, then the text; weak
// references to the element and its model are kept in a global array.
void DrawText(CInstance* self, CInstance* other) {
    vnl::Frame f("element_draw_gl_test_draw", self, other);
    if (!g_seen.drawing) return;
    f.Line(1);
    vnl::Call(f, vnl_fn_matrix_set, kMatrixWorld,
              vnl::Call(f, vnl_fn_matrix_build, kShiftX, kShiftY, 0, 0, 0, 0, 1, 1, 1));
    g_seen.before = Numbers(vnl::Call(f, vnl_fn_matrix_get, kMatrixWorld));
    f.Line(2);
    const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, "Привет");
    if (!textlib::CallOn(f, element, vnl_var_draw, {100, 100}).IsUndefined()) ++g_seen.draws;
    g_seen.after = Numbers(vnl::Call(f, vnl_fn_matrix_get, kMatrixWorld));
    f.Line(3);
    const vnl::Value hold = vnl::GetGlobal(vnl_global_element_draw_gl_test_hold);
    if (vnl::Call(f, vnl_fn_array_length, hold).Int() == 0) {
        vnl::Call(f, vnl_fn_array_push, hold, vnl::Call(f, vnl_fn_weak_ref_create, element));
        vnl::Call(f, vnl_fn_array_push, hold,
                  vnl::Call(f, vnl_fn_weak_ref_create, vnl::Member(element, vnl_var___model)));
    }
}

class ElementDrawGl : public RoomGlFixture {
protected:
    ElementDrawGl() : RoomGlFixture(textlib_fixture::DescriptorInit) {}
    void SetUp() override {
        g_seen = {};
        RoomGlFixture::SetUp();
    }
    void TearDown() override {
        vnl::SetGlobal(vnl_global_element_draw_gl_test_hold, vnl::Value());
        RoomGlFixture::TearDown();
    }
    vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args = {}) {
        vnl::Frame f("element_draw_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    std::vector<double> Ids(const LinkRecord& member) {
        vnl::Frame f("element_draw_gl_test", nullptr, nullptr);
        const vnl::Value cache =
            vnl::Member(vnl::Call(f, vnl_self_vnl_Script___ruzovazo_system), vnl_var___cache_state);
        const vnl::Value ids = vnl::Member(cache, member);
        std::vector<double> out;
        for (int32_t i = 0; i < vnl::Call(f, vnl_fn_array_length, ids).Int(); ++i)
            out.push_back(vnl::Index(ids, i).Real());
        return out;
    }
    bool Alive(int32_t index) {
        const vnl::Value hold = vnl::GetGlobal(vnl_global_element_draw_gl_test_hold);
        return Call(vnl_fn_weak_ref_alive, {vnl::Index(hold, index)}).Bool();
    }
    textlib_fixture::ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0",
                                      reinterpret_cast<CompiledFunction>(&DrawText)};
};

TEST_F(ElementDrawGl, TheTextLandsInItsBoxAndIsReleasedOnceNoLongerDrawn) {
    databuild::Description game = textlib_fixture::Data();
    game.header->windowWidth = 640;  // the room's size: one pixel a room unit
    game.header->windowHeight = 480;
    ROOM_GL_START(game);
    {
        vnl::Frame f("element_draw_gl_test", nullptr, nullptr);
        vnl::SetGlobal(vnl_global_element_draw_gl_test_hold, vnl::Call(f, vnl_fn_array_create, 0));
    }
    ASSERT_EQ(harness_.StepFrames(2), 2);
    ASSERT_EQ(g_seen.draws, 2);
    EXPECT_EQ(g_seen.after, g_seen.before) << "the object's world matrix is as it set it";

    // The model's box at (100, 100) under the object's shift: six glyphs of
    // the made-up font on one line.
    const vnl::Value model =
        Call(vnl_fn_variable_struct_get,
             {vnl::Index(vnl::GetGlobal(vnl_global_element_draw_gl_test_hold), 1), "ref"});
    ASSERT_NE(model.Object(), nullptr);
    vnl::Frame f("element_draw_gl_test", nullptr, nullptr);
    const double modelWidth = textlib::CallOn(f, model, vnl_var___get_width).Real();
    const double modelHeight = textlib::CallOn(f, model, vnl_var___get_height).Real();
    ASSERT_GT(modelWidth, 50) << "six glyphs advancing 10";
    ASSERT_GT(modelHeight, 0);
    const int left = 100 + int(kShiftX), top = 100 + int(kShiftY);
    const int boxLeft = left, boxTop = top, boxRight = left + int(std::ceil(modelWidth)),
              boxBottom = top + int(std::ceil(modelHeight));
    const int x0 = left - 20, y0 = top - 20, width = 100, height = 60;
    const std::vector<uint32_t> pixels = GlTest_EngineRect(x0, y0, width, height);
    ASSERT_EQ(pixels.size(), size_t(width * height));
    const uint32_t background = pixels[0];
    int inside = 0, outside = 0, litLeft = width, litRight = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[size_t(y * width + x)] == background) continue;
            const int px = x0 + x, py = y0 + y;
            const bool inBox = px >= boxLeft && px < boxRight && py >= boxTop && py < boxBottom;
            (inBox ? inside : outside)++;
            litLeft = std::min(litLeft, px);
            litRight = std::max(litRight, px + 1);
        }
    }
    EXPECT_GE(inside, 6 * 8 * 14 * 3 / 4) << "the glyphs are lit";
    EXPECT_EQ(outside, 0) << "nothing outside the model's box";
    EXPECT_GT(litRight - litLeft, 0.75 * modelWidth) << "the letters fill most of the line";

    const std::vector<double> buffers = Ids(vnl_var___gc_vbuff_ids);
    const std::vector<double> grids = Ids(vnl_var___gc_grid_ids);
    ASSERT_FALSE(buffers.empty());
    ASSERT_TRUE(Alive(0) && Alive(1));

    // No longer drawn: evicted within 11 frames and a walk, collected, and
    // the page's resources freed by the sweeps in the frames after.
    g_seen.drawing = false;
    ASSERT_EQ(harness_.StepFrames(12), 12);
    Call(vnl_fn_gc_collect);
    ASSERT_EQ(harness_.StepFrames(3), 3);
    EXPECT_FALSE(Alive(0)) << "the element";
    EXPECT_FALSE(Alive(1)) << "its model";
    for (double id : buffers) EXPECT_FALSE(Call(vnl_fn_vertex_buffer_exists, {id}).Bool()) << id;
    for (double id : grids) EXPECT_FALSE(Call(vnl_fn_ds_exists, {id, 5.0}).Bool()) << id;
    EXPECT_TRUE(Ids(vnl_var___gc_vbuff_ids).empty());
    EXPECT_TRUE(Ids(vnl_var___gc_grid_ids).empty());
}

}  // namespace element_draw_gl_test
