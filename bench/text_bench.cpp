// Glyphs per second for a paragraph of 1,000 characters drawn each frame
// with draw_text's operation (the built-in font, wrapped at 240 pixels), on
// the null device or the OpenGL device in an offscreen window; the paragraph
// is split, measured and turned into glyph quads every frame. Rates are per
// real second (the GL driver works on threads of its own).
//
// Arguments: backend (0 null, 1 OpenGL).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/gfx_rig.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"

namespace {

std::string Paragraph() {
    const std::string words[] = {"Vandrel ", "draws ", "text ", "from ", "glyph ", "quads ", "in ", "one ", "batch. "};
    std::string text;
    for (size_t i = 0; text.size() < 1000; ++i) text += words[i % std::size(words)];
    text.resize(1000);
    return text;
}

void BM_TextParagraph(benchmark::State& state) {
    const bool gl = state.range(0) == 1;
    BatchRig rig;
    if (!rig.Open(gl)) {
        rig.Close();
        state.SkipWithError(gl ? "no OpenGL device (window or context missing)" : "no null device");
        return;
    }
    GR_SetView2D(0, 0, kTargetSize, kTargetSize, 0);
    GR_Text_ResetState();
    Draw_SetColour(0xFFFFFF);
    const std::string text = Paragraph();
    int64_t glyphs = 0;
    for (auto _ : state) {
        GR_Text_Draw(0, 0, text.c_str(), 12, 240);
        GR_FlushVerts();
        GR_EndFrameBatch();
        rig.EndFrame();
        glyphs += int64_t(text.size());
    }
    state.counters["glyphs"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
    GR_Text_Shutdown();
    GR_Texture_FreeAll();
    rig.Close();
}
BENCHMARK(BM_TextParagraph)->ArgNames({"gl"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
