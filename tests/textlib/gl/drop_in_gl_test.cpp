// The drop-in drawing script end to end on the OpenGL device (SDL's
// offscreen driver on Mesa) through the harness on the real start-up, no
// service faked: the fixture's probe object draws one string with
// draw_text_ruzovazo under each horizontal and vertical alignment, and the
// pixels each frame changes lie inside the box that get_bbox of the
// same element reports at the draw position.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace drop_in_gl_test {

VNL_VAR(get_bbox);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);

constexpr double kX = 320, kY = 240;
constexpr const char* kText = "Hello";

struct Seen {
    double halign = 0, valign = 0;
    int32_t draws = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
};
Seen g_seen;

// The probe's Draw event: the alignment of the case, the string drawn, and
// the element's box at the draw position read back.
void DrawText(CInstance* self, CInstance* other) {
    vnl::Frame f("drop_in_gl_test_draw", self, other);
    vnl::Call(f, vnl_fn_draw_set_halign, g_seen.halign);
    vnl::Call(f, vnl_fn_draw_set_valign, g_seen.valign);
    vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, kX, kY, kText);
    ++g_seen.draws;
    const vnl::Value element =
        vnl::Call(f, vnl_self_vnl_Script_ruzovazo, kText, "__draw_text_ruzovazo__");
    const vnl::Value box = textlib::CallOn(f, element, vnl_var_get_bbox, {kX, kY});
    g_seen.left = vnl::Call(f, vnl_fn_variable_struct_get, box, "left").Real();
    g_seen.top = vnl::Call(f, vnl_fn_variable_struct_get, box, "top").Real();
    g_seen.right = vnl::Call(f, vnl_fn_variable_struct_get, box, "right").Real();
    g_seen.bottom = vnl::Call(f, vnl_fn_variable_struct_get, box, "bottom").Real();
    vnl::Call(f, vnl_fn_draw_set_halign, 0);
    vnl::Call(f, vnl_fn_draw_set_valign, 0);
}

class DropInGl : public RoomGlFixture {
protected:
    DropInGl() : RoomGlFixture(textlib_fixture::DescriptorInit) {}
    void SetUp() override {
        g_seen = {};
        RoomGlFixture::SetUp();
    }
    textlib_fixture::ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0",
                                      reinterpret_cast<CompiledFunction>(&DrawText)};
};

TEST_F(DropInGl, EachAlignmentDrawsInsideTheReportedBox) {
    databuild::Description game = textlib_fixture::Data();
    game.header->windowWidth = 640;  // the room's size: one pixel a room unit
    game.header->windowHeight = 480;
    ROOM_GL_START(game);
    // The room keeps what earlier frames drew, so each case looks at the
    // pixels that its frame changed.
    std::vector<uint32_t> previous;
    for (double halign : {0.0, 1.0, 2.0}) {
        for (double valign : {0.0, 1.0, 2.0}) {
            SCOPED_TRACE(std::to_string(int(halign)) + " " + std::to_string(int(valign)));
            g_seen.halign = halign;
            g_seen.valign = valign;
            const int32_t before = g_seen.draws;
            ASSERT_EQ(harness_.StepFrames(1), 1);
            ASSERT_EQ(g_seen.draws, before + 1);
            const int x0 = int(kX) - 100, y0 = int(kY) - 60, width = 200, height = 120;
            const std::vector<uint32_t> pixels = GlTest_EngineRect(x0, y0, width, height);
            ASSERT_EQ(pixels.size(), size_t(width * height));
            if (previous.empty()) previous.assign(pixels.size(), pixels[0]);
            int lit = 0, outside = 0;
            double litLeft = 1e9, litTop = 1e9, litRight = -1e9, litBottom = -1e9;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (pixels[size_t(y * width + x)] == previous[size_t(y * width + x)]) continue;
                    ++lit;
                    const double px = x0 + x, py = y0 + y;
                    litLeft = std::min(litLeft, px);
                    litTop = std::min(litTop, py);
                    litRight = std::max(litRight, px);
                    litBottom = std::max(litBottom, py);
                    const bool inBox = px >= g_seen.left && px <= g_seen.right &&
                                       py >= g_seen.top && py <= g_seen.bottom;
                    outside += !inBox;
                }
            }
            previous = pixels;
            EXPECT_GT(lit, 0) << "the frame drew";
            EXPECT_EQ(outside, 0) << "box " << g_seen.left << "," << g_seen.top << " to "
                                  << g_seen.right << "," << g_seen.bottom << " lit " << litLeft
                                  << "," << litTop << " to " << litRight << "," << litBottom;
        }
    }
}

}  // namespace drop_in_gl_test
