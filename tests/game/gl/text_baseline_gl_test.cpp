// Text drawn through the library as players read it, on the game's own data
// as the game tests share it (its fonts, its code and the library's start-up;
// only the first room is an empty one of the test's, so that no room's
// objects take the start's time) on the OpenGL device: two lines with a blank line between
// them, in the game's default face, drawn once with draw_text_ruzovazo and
// once with draw_text at the same place, each into a surface read back
// whole. Every column the two pictures both light has
// its ink on the same rows within a pixel in each line (letters of every
// height and the punctuation sit on draw_text's baseline), and the blank
// line is as tall as a line: the third line starts two lines down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_code.h"
#include "runner/core/value_ops.h"
#include "tests/game/game_assets_data.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "textlib/textlib.h"

namespace text_baseline_gl_test {

VNL_FUNC(asset_get_index);
VNL_FUNC(buffer_create);
VNL_FUNC(buffer_delete);
VNL_FUNC(buffer_get_address);
VNL_FUNC(buffer_get_surface);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_text);
VNL_FUNC(string_height);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_set_target);

// Capitals, lower-case letters with and without descenders, a letter with
// a diaeresis, a comma and a full stop: glyphs whose images start at many
// heights.
constexpr const char* kFirst = "Жук ёж, щука.";
constexpr const char* kLast = "Дым у реки.";
constexpr int kWidth = 160, kHeight = 80;
constexpr double kX = 4, kY = 3;

// One picture: lit pixels (the text is white on black), rows from the top.
struct Picture {
    std::vector<bool> lit;
    bool At(int x, int y) const { return lit[size_t(y) * kWidth + size_t(x)]; }
};

// The first and last lit rows of a column between two rows (top -1 when
// nothing is lit there).
struct Ink {
    int top = -1, bottom = -1;
};
Ink InkOf(const Picture& picture, int x, int fromRow, int toRow) {
    Ink ink;
    for (int y = fromRow; y < toRow; ++y) {
        if (!picture.At(x, y)) continue;
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
    }
    return ink;
}

class TextBaselineGl : public RoomGlFixture {
protected:
    TextBaselineGl() : RoomGlFixture(Game_DescriptorInit) {}

    // Draws into a new surface cleared to black, reads it back whole.
    template <typename DrawFn>
    Picture Draw(vnl::Frame& f, DrawFn draw) {
        const vnl::Value surface = vnl::Call(f, vnl_fn_surface_create, kWidth, kHeight);
        vnl::Call(f, vnl_fn_surface_set_target, surface);
        vnl::Call(f, vnl_fn_draw_clear_alpha, 0, 1);
        draw();
        vnl::Call(f, vnl_fn_surface_reset_target);
        const vnl::Value buffer = vnl::Call(f, vnl_fn_buffer_create, kWidth * kHeight * 4, 0, 1);
        vnl::Call(f, vnl_fn_buffer_get_surface, buffer, surface, 0);
        const auto* bytes =
            reinterpret_cast<const uint8_t*>(RValue_ToPointer(vnl::Call(f, vnl_fn_buffer_get_address, buffer).Raw()));
        Picture picture;
        picture.lit.resize(size_t(kWidth) * kHeight);
        // Half the text colour or more counts as ink.
        for (size_t i = 0; bytes != nullptr && i < picture.lit.size(); ++i) picture.lit[i] = bytes[4 * i] >= 128;
        vnl::Call(f, vnl_fn_buffer_delete, buffer);
        vnl::Call(f, vnl_fn_surface_free, surface);
        return picture;
    }
};

TEST_F(TextBaselineGl, LibraryTextSitsOnDrawTextsRowsAndABlankLineIsALineTall) {
    databuild::Description game = GameAssetsData().description;
    game.header->roomOrder = {0};
    game.header->windowWidth = kWidth;
    game.header->windowHeight = kHeight;
    databuild::RoomDescription room;
    room.name = (*game.rooms)[0].name;
    room.width = kWidth;
    room.height = kHeight;
    RoomGl_InstancesOverBackground(room, 0xFF000000u);
    (*game.rooms)[0] = room;
    ROOM_GL_START(game);
    vnl::Frame f("text_baseline_gl_test", nullptr, nullptr);
    const std::string text = std::string(kFirst) + "\n\n" + kLast;
    vnl::Call(f, vnl_fn_draw_set_font, vnl::Call(f, vnl_fn_asset_get_index, "ruzovazo_fallback_font"));
    vnl::Call(f, vnl_fn_draw_set_colour, 0xFFFFFF);
    const int line = vnl::Call(f, vnl_fn_string_height, "Ж").Int();
    ASSERT_GT(line, 10);
    ASSERT_LT(kY + 3 * line, kHeight);

    const Picture library =
        Draw(f, [&] { vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, kX, kY, text.c_str()); });
    const Picture runner = Draw(f, [&] { vnl::Call(f, vnl_fn_draw_text, kX, kY, text.c_str()); });

    // Each text line within the band draw_text gives it; the blank line's
    // band between them stays dark in both pictures.
    const int top = int(kY);
    const struct {
        const char* name;
        int from, to;
    } bands[] = {{"first line", top, top + line}, {"last line", top + 2 * line, top + 3 * line}};
    int compared = 0, worst = 0;
    for (const auto& band : bands) {
        SCOPED_TRACE(band.name);
        for (int x = 0; x < kWidth; ++x) {
            const Ink want = InkOf(runner, x, band.from, band.to);
            const Ink got = InkOf(library, x, band.from, band.to);
            if (want.top < 0) continue;
            ASSERT_GE(got.top, 0) << "column " << x << " has ink in draw_text's picture only";
            worst = std::max({worst, std::abs(got.top - want.top), std::abs(got.bottom - want.bottom)});
            EXPECT_LE(std::abs(got.top - want.top), 1) << "column " << x;
            EXPECT_LE(std::abs(got.bottom - want.bottom), 1) << "column " << x;
            ++compared;
        }
    }
    EXPECT_GT(compared, 100) << "both lines have ink to compare";
    for (int x = 0; x < kWidth; ++x) {
        EXPECT_LT(InkOf(runner, x, top + line, top + 2 * line).top, 0) << "draw_text's blank line, column " << x;
        EXPECT_LT(InkOf(library, x, top + line + 1, top + 2 * line).top, 0) << "the blank line, column " << x;
    }
    RecordProperty("worst_row_difference", worst);
}

}  // namespace text_baseline_gl_test
