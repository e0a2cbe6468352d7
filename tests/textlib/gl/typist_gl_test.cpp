// The typist end to end on the OpenGL device (SDL's offscreen driver on
// Mesa) through the harness on the real start-up, no service faked: the
// fixture's probe object draws a text every frame with one typist typing
// in at speed 1, and the frames read back show more glyph pixels each
// frame until the text is complete, and the same pixels from then on.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "runner/sprite/write_png.h"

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
    std::vector<uint32_t> half, whole;
    for (int frame = 0; frame < kCharacters + 6; ++frame) {
        ASSERT_EQ(harness_.StepFrames(1), 1);
        const std::vector<uint32_t> pixels = GlTest_EngineRect(x0, y0, width, height);
        ASSERT_EQ(pixels.size(), size_t(width * height));
        if (frame == kCharacters / 2 - 1) half = pixels;
        whole = pixels;
        int count = 0;
        for (uint32_t pixel : pixels) count += pixel != pixels[0];
        lit.push_back(count);
    }
    std::string counts;
    for (int count : lit) counts += std::to_string(count) + " ";
    SCOPED_TRACE("lit pixels per frame: " + counts);
    ASSERT_EQ(g_states.size(), lit.size());
    // Each frame shows at least what the last showed, the text grows over
    // many frames (frames of the fake clock are not all of one length, so a
    // frame may show two new characters, or none), and it starts small.
    int grew = 0;
    for (size_t i = 1; i < lit.size(); ++i) {
        EXPECT_GE(lit[i], lit[i - 1]) << "frame " << i;
        grew += lit[i] > lit[i - 1];
    }
    EXPECT_GE(grew, kCharacters / 2);
    EXPECT_GT(lit[1], 0) << "the first character shows at once";
    EXPECT_LT(lit[1], lit.back() / 4);
    // Complete: the state says so and the picture stays.
    EXPECT_EQ(g_states.back(), 1);
    for (size_t i = kCharacters + 1; i < lit.size(); ++i) EXPECT_EQ(lit[i], lit.back()) << "frame " << i;

    // The text half typed and whole, for a look.
    const PNGPathMapper mapper = PNGWrite_PathMapper();
    PNGWrite_SetPathMapper(nullptr);  // a path of the build tree, not of the save area
    for (const auto& [name, pixels] : {std::pair{"typist_gl_half.png", &half}, std::pair{"typist_gl_whole.png", &whole}}) {
        const std::filesystem::path png = std::filesystem::current_path() / name;
        std::vector<uint32_t> opaque = *pixels;  // the target's alpha is not the picture's
        for (uint32_t& pixel : opaque) pixel |= 0xFF000000u;
        EXPECT_TRUE(write_png_file(png.c_str(), opaque.data(), width, height, nullptr));
        std::cout << "the typed text: " << png.string() << "\n";
    }
    PNGWrite_SetPathMapper(mapper);
}

}  // namespace typist_gl_test
