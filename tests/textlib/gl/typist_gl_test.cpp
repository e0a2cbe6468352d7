// The typist end to end on the OpenGL device (SDL's offscreen driver on
// Mesa) through the harness on the real start-up, no service faked: the
// fixture's probe object draws a text every frame with one typist typing
// in at speed 1, and the frames read back show more glyph pixels each
// frame until the text is complete, and the same pixels from then on.
#include <string>
#include <vector>

#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace typist_gl_test {

VNL_VAR(draw);
VNL_VAR(probe_typist);
VNL_VAR(in);
VNL_VAR(get_state);

constexpr double kX = 200, kY = 200;
constexpr const char* kText = "Typed slowly";
constexpr int kCharacters = 12;

vnl::Value g_typist;  // the probe's typist, for the test's own reads
std::vector<double> g_states;

// The probe's Create event: its typist, typing in, held by the instance.
void Create(CInstance* self, CInstance* other) {
    vnl::Frame f("typist_gl_test_create", self, other);
    g_typist = vnl::Call(f, vnl_self_vnl_Script_ruzovazo_typist);
    textlib::CallOn(f, g_typist, vnl_var_in, {1.0, 0.0});
    vnl::Set(f, vnl_var_probe_typist, g_typist);
}

void Draw(CInstance* self, CInstance* other) {
    vnl::Frame f("typist_gl_test_draw", self, other);
    const vnl::Value typist = vnl::Get(f, vnl_var_probe_typist);
    const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, kText);
    textlib::CallOn(f, element, vnl_var_draw, {kX, kY, typist});
    g_states.push_back(textlib::CallOn(f, typist, vnl_var_get_state).Real());
}

class TypistGl : public RoomGlFixture {
protected:
    TypistGl() : RoomGlFixture(textlib_fixture::DescriptorInit) {}
    void SetUp() override {
        g_states.clear();
        RoomGlFixture::SetUp();
    }
    void TearDown() override {
        g_typist = vnl::Value();
        RoomGlFixture::TearDown();
    }
    textlib_fixture::ScriptSwap create_{"vnl_Object_obj_textlib_probe_Create_0",
                                        reinterpret_cast<CompiledFunction>(&Create)};
    textlib_fixture::ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0", reinterpret_cast<CompiledFunction>(&Draw)};
};

TEST_F(TypistGl, TheTextAppearsCharacterByCharacterAndThenStays) {
    databuild::Description game = textlib_fixture::Data();
    game.header->windowWidth = 640;  // one pixel a room unit
    game.header->windowHeight = 480;
    ROOM_GL_START(game);
    const int x0 = int(kX) - 10, y0 = int(kY) - 10, width = 200, height = 40;
    std::vector<int> lit;
    for (int frame = 0; frame < kCharacters + 6; ++frame) {
        ASSERT_EQ(harness_.StepFrames(1), 1);
        const std::vector<uint32_t> pixels = GlTest_EngineRect(x0, y0, width, height);
        ASSERT_EQ(pixels.size(), size_t(width * height));
        int count = 0;
        for (uint32_t pixel : pixels) count += pixel != pixels[0];
        lit.push_back(count);
    }
    std::string counts;
    for (int count : lit) counts += std::to_string(count) + " ";
    SCOPED_TRACE("lit pixels per frame: " + counts);
    ASSERT_EQ(g_states.size(), lit.size());
    // The space ("Typed slowly") lights nothing; every other character adds
    // its own pixels in the frame that reveals it.
    int grew = 0;
    for (size_t i = 1; i < lit.size(); ++i) {
        EXPECT_GE(lit[i], lit[i - 1]) << "frame " << i;
        grew += lit[i] > lit[i - 1];
    }
    EXPECT_GE(grew, kCharacters - 2);
    EXPECT_GT(lit.front(), 0) << "the first character shows in the first frame";
    EXPECT_LT(lit.front(), lit.back() / 4);
    // Complete: the state says so and the picture stays.
    EXPECT_EQ(g_states.back(), 1);
    for (size_t i = kCharacters + 1; i < lit.size(); ++i) EXPECT_EQ(lit[i], lit.back()) << "frame " << i;
}

}  // namespace typist_gl_test
