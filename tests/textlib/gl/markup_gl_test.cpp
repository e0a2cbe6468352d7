// Markup end to end on the OpenGL device (SDL's offscreen driver on Mesa)
// through the harness on the real start-up, no service faked: the
// fixture's probe object draws "[c_orange][wave]Привет [spr_dot]" with the
// fallback font in its Draw event; two frames read back show orange glyph
// pixels, glyph rows that moved between the frames, and the sprite's blue
// (tinted by the text's colour, as every in-line sprite is) where the
// layout put its entry. On the harness's test audio device, a
// sound played by its alias through the library's playback function is
// heard in the captured mix.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace markup_gl_test {

VNL_VAR(allow_glyph_data_getter);
VNL_VAR(draw);
VNL_VAR(get_glyph_data);
VNL_VAR(get_glyph_count);

constexpr double kX = 100, kY = 100;
constexpr const char* kText = "[c_orange][wave]Привет [spr_dot]";
constexpr int32_t kSpriteGlyph = 7;  // six letters and a space before it

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};
struct Seen {
    int32_t draws = 0;
    double glyphs = 0;
    Box sprite;
};
Seen g_seen;

double Get(vnl::Frame& f, const vnl::Value& record, const char* name) {
    return vnl::Call(f, vnl_fn_variable_struct_get, record, name).Real();
}

// The probe's Draw event: the text drawn, and where its layout put the
// sprite's entry (the glyph data switched on first, so that it is in the
// model the draw builds).
void DrawText(CInstance* self, CInstance* other) {
    vnl::Frame f("markup_gl_test_draw", self, other);
    const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, kText);
    textlib::CallOn(f, element, vnl_var_allow_glyph_data_getter);
    if (!textlib::CallOn(f, element, vnl_var_draw, {kX, kY}).IsUndefined()) ++g_seen.draws;
    g_seen.glyphs = textlib::CallOn(f, element, vnl_var_get_glyph_count).Real();
    const vnl::Value glyph = textlib::CallOn(f, element, vnl_var_get_glyph_data, {kSpriteGlyph});
    g_seen.sprite = {Get(f, glyph, "left"), Get(f, glyph, "top"), Get(f, glyph, "right"), Get(f, glyph, "bottom")};
}

// A read-back pixel (0xAABBGGRR) as its three colour bytes.
struct Rgb {
    int r, g, b;
};
Rgb Split(uint32_t pixel) { return {int(pixel & 0xFF), int((pixel >> 8) & 0xFF), int((pixel >> 16) & 0xFF)}; }

class MarkupGl : public RoomGlFixture {
protected:
    MarkupGl() : RoomGlFixture(textlib_fixture::DescriptorInit) {}
    void SetUp() override {
        g_seen = {};
        RoomGlFixture::SetUp();
    }
    void StartFixture() {
        databuild::Description game = textlib_fixture::Data({.inlineAssets = true});
        game.header->windowWidth = 640;  // the room's size: one pixel a room unit
        game.header->windowHeight = 480;
        ROOM_GL_START(game);
    }
    vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args = {}) {
        vnl::Frame f("markup_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    textlib_fixture::ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0",
                                      reinterpret_cast<CompiledFunction>(&DrawText)};
};

TEST_F(MarkupGl, ColouredWavingTextAndItsSpriteOnTwoFrames) {
    StartFixture();
    if (IsSkipped() || HasFatalFailure()) return;
    const int x0 = int(kX) - 10, y0 = int(kY) - 20, width = 120, height = 60;
    ASSERT_EQ(harness_.StepFrames(2), 2);
    const std::vector<uint32_t> first = GlTest_EngineRect(x0, y0, width, height);
    ASSERT_EQ(harness_.StepFrames(9), 9);
    const std::vector<uint32_t> second = GlTest_EngineRect(x0, y0, width, height);
    ASSERT_EQ(first.size(), size_t(width * height));
    ASSERT_EQ(second.size(), first.size());
    ASSERT_EQ(g_seen.draws, 11);
    ASSERT_EQ(g_seen.glyphs, 8) << "six letters, the space and the sprite";

    const uint32_t background = first[0];
    // The sprite's box where the layout put it; the wave moves entries up
    // and down by at most its amplitude (4).
    const double spriteLeft = kX + g_seen.sprite.left, spriteRight = kX + g_seen.sprite.right;
    const double spriteTop = kY + g_seen.sprite.top, spriteBottom = kY + g_seen.sprite.bottom;
    EXPECT_EQ(g_seen.sprite.right - g_seen.sprite.left, textlib_fixture::kDotSize);
    EXPECT_EQ(g_seen.sprite.left, 70) << "after six letters and a space of the made-up font";
    for (const std::vector<uint32_t>* frame : {&first, &second}) {
        int orange = 0, blue = 0, blueOutside = 0, other = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t pixel = (*frame)[size_t(y * width + x)];
                if (pixel == background) continue;
                const Rgb c = Split(pixel);
                const double px = x0 + x + 0.5, py = y0 + y + 0.5;
                // Orange is (255, 160, 64); the blue sprite under it (0, 0, 64).
                if (c.r > 240 && std::abs(c.g - 160) < 16 && std::abs(c.b - 64) < 16) {
                    ++orange;
                } else if (c.r < 16 && c.g < 16 && std::abs(c.b - 64) < 16) {
                    ++blue;
                    const bool near = px > spriteLeft && px < spriteRight && py > spriteTop - 5 && py < spriteBottom + 5;
                    blueOutside += !near;
                } else {
                    ++other;
                }
            }
        }
        EXPECT_GE(orange, 6 * 8 * 14 * 3 / 4) << "the six glyphs are orange";
        EXPECT_GE(blue, int(textlib_fixture::kDotSize * textlib_fixture::kDotSize) * 3 / 4) << "the sprite is drawn";
        EXPECT_EQ(blueOutside, 0) << "the sprite lies where its entry was laid out, give or take the wave: box "
                                  << spriteLeft << "," << spriteTop << " to " << spriteRight << "," << spriteBottom;
        EXPECT_LE(other, orange / 4) << "little else than orange glyphs and the blue sprite (edges)";
    }

    // The wave moved the glyphs: some rows of the glyphs differ.
    int changedRows = 0;
    for (int y = 0; y < height; ++y) {
        bool changed = false;
        for (int x = 0; x < width && !changed; ++x) changed = first[size_t(y * width + x)] != second[size_t(y * width + x)];
        changedRows += changed;
    }
    EXPECT_GT(changedRows, 2) << "the picture changes where the wave moves";
}

// The loudest sample of the last frame the test device rendered.
float Loudest() {
    auto* device = dynamic_cast<ALCdevice_test*>(zqalcGetCurrentContext()->device);
    if (device == nullptr) return -1;
    const int32_t frames = device->sampleRate / 60;
    float loudest = 0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        for (int32_t channel = 0; channel < device->channelCount; ++channel) {
            loudest = std::max(loudest, std::fabs(device->Sample(frame, channel)));
        }
    }
    return loudest;
}

TEST_F(MarkupGl, ASoundPlayedByItsAliasIsHeardInTheMix) {
    StartFixture();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Loudest(), 0) << "silence before";
    Call(vnl_self_vnl_Script_ruzovazo_external_sound_add, {Call(vnl_fn_asset_get_index, {"snd_step"}), "step"});
    const double voice = Call(vnl_self_vnl_Script___ruzovazo_play_sound, {"step", 1.0, 1.0}).Real();
    ASSERT_GE(voice, 400000);
    float loudest = 0;
    for (int32_t frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(harness_.StepFrames(1), 1);
        loudest = std::max(loudest, Loudest());
    }
    EXPECT_GT(loudest, 0.05f) << "the tone reaches the captured mix";
    ASSERT_EQ(harness_.StepFrames(10), 10);
    EXPECT_EQ(Loudest(), 0) << "silence again after the 0.1 s tone";
}

}  // namespace markup_gl_test
