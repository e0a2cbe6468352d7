// Laid-out text through the whole runner's start-up with no service faked,
// on the null graphics device: a game object's draw event lays out a
// justified, wrapped two-paragraph text in the data file's font and draws
// it; the recorded glyph quads sit where the layout put the lines, and the
// justified lines reach the frame's right edge.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_layout.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tests/text/text_test_support.h"

namespace text_layout_harness_tests {

namespace {

constexpr float kX = 12, kY = 16;
constexpr int32_t kFrameWidth = 150, kFrameHeight = 200;
const char* const kText =
    "The quick brown fox jumps over the lazy dog and keeps running far away.\r\n"
    "Then it rests under a tree.";

TextLineList g_laid;
int32_t g_draws = 0;

void DrawEvent(CInstance*, CInstance*) {
    GR_Text_SetFont(0);
    Draw_SetColour(0xFFFFFF);
    float widest = 0, height = 0;
    GR_Text_Layout(kText, &g_laid, kFrameWidth, kFrameHeight, TEXT_ALIGN_JUSTIFY, true, 0, 0, 2, 6, &widest,
                   &height);
    GR_Text_DrawLayout(kX, kY, g_laid, 0, nullptr, false);
    ++g_draws;
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_obj_layout_draw", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

TEST(TextLayoutHarness, ADrawEventLaysOutAndDrawsJustifiedParagraphs) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    databuild::ObjectDescription writer;
    writer.name = "obj_layout";
    writer.events = {{8, 0, 0}};
    databuild::Description game = OneRoomGame({writer});
    game.header->version = 17;
    databuild::FontDescription font;
    font.name = "fnt_body";
    font.file = TestFontFile("DejaVuSans.ttf");
    font.size = 14;
    game.fonts = std::vector<databuild::FontDescription>{font};

    RunnerHarness harness;
    HarnessOptions options;
    std::string error;
    options.gameData = databuild::Build(game, &error);
    ASSERT_FALSE(options.gameData.empty()) << error;
    options.nullGraphics = true;
    ASSERT_TRUE(harness.Start(options));
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    ASSERT_NE(device, nullptr);
    device->ClearRecord();
    g_draws = 0;
    EXPECT_EQ(harness.StepFrames(1), 1);
    ASSERT_EQ(g_draws, 1);

    const CFontVN* f = Font_Get(0);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->GetPageEntry(), nullptr);
    const GPUTexture* texture = GR_Texture_GetD3D(f->GetPageEntry()->textureId);
    ASSERT_TRUE(texture != nullptr && texture->d3d != nullptr);
    const uint64_t id = NullGfxDevice::IdOf(texture->d3d->texture.get());
    std::vector<V24> quads;
    for (const NullGfxDraw& d : device->Draws()) {
        if (d.textures[0] != id || d.stride != sizeof(V24)) continue;
        const size_t n = d.vertices.size() / sizeof(V24), at = quads.size();
        quads.resize(at + n);
        std::memcpy(quads.data() + at, d.vertices.data(), n * sizeof(V24));
    }

    // Two paragraphs over several lines; at least one line is spread.
    ASSERT_GE(g_laid.lines.size(), 4u);
    int justified = 0;
    size_t q = 0;
    for (const TextLine& line : g_laid.lines) {
        SCOPED_TRACE(testing::Message() << "line at " << line.yOffset);
        EXPECT_LE(line.width, float(kFrameWidth));
        // Walk the line with the font's metrics: every visible glyph's quad
        // starts one pixel before its image.
        float pen = kX + line.xOffset;
        uint32_t prev = uint32_t(-1);
        for (const uint32_t* p = line.text; *p; ++p) {
            const FontGlyph* g = f->GetGlyph(*p);
            ASSERT_NE(g, nullptr);
            if (prev != uint32_t(-1)) pen += float(CFontVN::Kerning(g, prev));
            prev = *p;
            if (int32_t(g->w) * int32_t(g->h) > 0) {
                ASSERT_LT(q * 6, quads.size());
                EXPECT_FLOAT_EQ(quads[q * 6].x, pen + float(g->offset) - 1);
                EXPECT_FLOAT_EQ(quads[q * 6].y, kY + line.yOffset - 1 + float(g->yoffset));
                ++q;
            }
            pen += float(g->shift) + (*p == ' ' ? line.extraPerBlank : 0.0f);
        }
        if (line.extraPerBlank > 0) {
            ++justified;
            EXPECT_NEAR(pen, kX + float(kFrameWidth), 1.0f) << "a justified line fills the frame";
        }
    }
    EXPECT_EQ(q * 6, quads.size()) << "no other glyph drawn";
    EXPECT_GE(justified, 2);
    // The paragraph break: the second paragraph starts one line and the
    // paragraph spacing below the first one's last line.
    for (size_t k = 0; k + 1 < g_laid.lines.size(); ++k) {
        const float gap = g_laid.lines[k + 1].yOffset - g_laid.lines[k].yOffset;
        EXPECT_FLOAT_EQ(gap, float(f->lineHeight) + 2 + (g_laid.lines[k].lastLine ? 6.0f : 0.0f)) << k;
    }

    EXPECT_EQ(harness.Stop(), 0);
    g_laid = TextLineList{};
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace

}  // namespace text_layout_harness_tests
