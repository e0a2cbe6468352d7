// Glyphs per second for a paragraph of 1,000 characters drawn each frame
// with draw_text's operation (the built-in font, wrapped at 240 pixels), on
// the null device or the OpenGL device in an offscreen window; the paragraph
// is split, measured and turned into glyph quads every frame. Rates are per
// real second (the GL driver works on threads of its own).
//
// Also outlined labels as a menu draws them: five short labels a frame, each
// stamped nine times with draw_text's operation (eight outline copies around
// it in one colour, then the text in another), on the built-in font, middle
// aligned and left aligned as the game's menus draw them or centred; labels
// per second, and the calling thread's time per frame (the CPU column) is the
// cost of the text's own work and its batching.
//
// Also the glyph cache's churn: a font added from DejaVu Sans at run time
// draws 3,000 Latin and Cyrillic characters a frame, more than its cache
// holds, so cells are taken least recently used first and glyphs are
// rasterised again every frame.
//
// Also text item layout alone: the same paragraph wrapped at 240 pixels and
// justified, laid out again each iteration (no drawing); lines per second.
//
// Also a layer of 200 text elements drawn each frame through the layer walk
// on the null device: each wrapped in a frame 120 pixels wide, which holds
// its lines (clip 0) or is 10 pixels high, so that every element is cut to
// its frame through the stencil (clip 1); text elements per second.
//
// Also font_get_info, which the text library calls for every font at its
// start: a data-file font of about 3,000 glyphs (DejaVu Sans from U+0020 to
// U+1FFF, 2,785 of them, with its kerning pairs) read into one struct through the
// registered built-in in a game the harness started; the collector runs
// between iterations, outside the timing. Work stays on the calling thread.
//
// Arguments: backend (0 null, 1 OpenGL).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/crowd_room.h"
#include "bench/gfx_rig.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/gfx/text/font.h"
#include "runner/vm/console.h"
#include "tools/databuild/databuild.h"
#include "runner/gfx/draw_colour.h"
#include "runner/core/utf8.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/text/text_layout.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/room/layer.h"
#include "runner/room/layer_draw.h"
#include "runner/room/room.h"

namespace {

// Opens the rig on the device of the benchmark's argument with a full-target
// view and white text; false (the benchmark skipped) without that device.
bool OpenTextRig(BatchRig& rig, benchmark::State& state) {
    const bool gl = state.range(0) == 1;
    if (!rig.Open(gl)) {
        rig.Close();
        state.SkipWithError(gl ? "no OpenGL device (window or context missing)" : "no null device");
        return false;
    }
    GR_SetView2D(0, 0, kTargetSize, kTargetSize, 0);
    GR_Text_ResetState();
    Draw_SetColour(0xFFFFFF);
    return true;
}

std::string Paragraph() {
    const std::string words[] = {"Vandrel ", "draws ", "text ", "from ", "glyph ", "quads ", "in ", "one ", "batch. "};
    std::string text;
    for (size_t i = 0; text.size() < 1000; ++i) text += words[i % std::size(words)];
    text.resize(1000);
    return text;
}

void BM_TextParagraph(benchmark::State& state) {
    BatchRig rig;
    if (!OpenTextRig(rig, state)) return;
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

void BM_TextOutlined(benchmark::State& state) {
    BatchRig rig;
    if (!OpenTextRig(rig, state)) return;
    const char* const labels[] = {"NEW GAME", "CONTINUE", "SETTINGS", "CREDITS", "EXIT"};
    constexpr int kRing[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    GR_Text_SetHAlign(int32_t(state.range(1)));
    GR_Text_SetVAlign(1);
    int64_t drawn = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < std::size(labels); ++i) {
            const float x = 128, y = 30 + 40 * float(i);
            Draw_SetColour(0x808000);
            for (const auto& offset : kRing) GR_Text_Draw(x + 2 * offset[0], y + 2 * offset[1], labels[i], -1, -1);
            Draw_SetColour(0xFFFFFF);
            GR_Text_Draw(x, y, labels[i], -1, -1);
        }
        GR_FlushVerts();
        GR_EndFrameBatch();
        rig.EndFrame();
        drawn += int64_t(std::size(labels));
    }
    state.counters["labels"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
    GR_Text_Shutdown();
    GR_Texture_FreeAll();
    rig.Close();
}
BENCHMARK(BM_TextOutlined)
    ->ArgNames({"gl", "halign"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// 3,000 characters from the Latin and Cyrillic blocks, starting further on
// each frame, in lines of 100.
std::string ChurnText(size_t frame) {
    std::vector<uint32_t> codes;
    for (uint32_t c = 0x21; c < 0x250; ++c) codes.push_back(c);
    for (uint32_t c = 0x400; c < 0x500; ++c) codes.push_back(c);
    std::string text;
    for (size_t i = 0; i < 3000; ++i) {
        char bytes[8] = {};
        const uint32_t c = i % 100 == 99 ? uint32_t('\n') : codes[(frame * 37 + i) % codes.size()];
        text.append(bytes, size_t(UTF8_EncodeChar(bytes, c)));
    }
    return text;
}

void BM_GlyphCacheChurn(benchmark::State& state) {
    BatchRig rig;
    if (!OpenTextRig(rig, state)) return;
    Font_Init();
    const int32_t font = Font_Add("DejaVuSans", 20, false, false, 32, 255);
    GR_Text_SetFontExists(Font_IsValid);
    GR_Text_SetFont(font);
    if (font < 0) state.SkipWithError("DejaVu Sans is not installed");
    int64_t glyphs = 0;
    size_t frame = 0;
    for (auto _ : state) {
        if (font < 0) break;
        const std::string text = ChurnText(frame++);
        GR_Text_Draw(0, 0, text.c_str(), -1, -1);
        GR_FlushVerts();
        GR_EndFrameBatch();
        rig.EndFrame();
        glyphs += 3000;
    }
    state.counters["glyphs"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
    GR_Text_SetFontExists(nullptr);
    GR_Text_Shutdown();
    Font_Shutdown();
    GR_Texture_FreeAll();
    rig.Close();
}
BENCHMARK(BM_GlyphCacheChurn)->ArgNames({"gl"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextLayoutJustified(benchmark::State& state) {
    GR_Text_ResetState();
    const std::string text = Paragraph();
    TextLineList list;
    int64_t lines = 0;
    for (auto _ : state) {
        float widest = 0, height = 0;
        GR_Text_Layout(text.c_str(), &list, 240, TEXT_FRAME_UNBOUNDED, TEXT_ALIGN_JUSTIFY, true, 0, 0, 2, 6, &widest,
                       &height);
        benchmark::DoNotOptimize(height);
        lines += int64_t(list.lines.size());
    }
    state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    GR_Text_Shutdown();
}
BENCHMARK(BM_TextLayoutJustified)->Unit(benchmark::kMicrosecond);

void BM_TextElementLayer(benchmark::State& state) {
    BatchRig rig;
    if (!rig.Open(false)) {
        rig.Close();
        state.SkipWithError("no null device");
        return;
    }
    GR_SetView2D(0, 0, kTargetSize, kTargetSize, 0);
    GR_Text_ResetState();
    LayerPools_Init();
    const bool clip = state.range(0) == 1;
    CRoom room;
    RoomLayer* layer = room.CreateLayer(0, "Texts", LAYER_CLASS_ROOM);
    for (int i = 0; i < 200; ++i) {
        auto* e = static_cast<LayerTextElement*>(ElementPool_Alloc(LAYER_ELEMENT_TEXT));
        e->id = Layer_NextElementId();
        e->text = "Vandrel lays text out in a frame and wraps it at its width.";
        e->x = float(i % 4 * 60);
        e->y = float(i / 4 % 12 * 20);
        e->wrap = true;
        e->frameWidth = 120;
        e->frameHeight = clip ? 10 : 100;
        e->blend = 0xFFFFFF;
        room.LinkElement(layer, e, false);
    }
    CRoom* const previous = Room_Current;
    Room_Current = &room;
    const GR_CullRect cull{0, 0, float(kTargetSize), float(kTargetSize)};
    int64_t texts = 0;
    for (auto _ : state) {
        Layers_Draw(cull, LAYER_MASK_ROOM_AND_VIEW);
        GR_EndFrameBatch();
        rig.EndFrame();
        texts += 200;
    }
    state.counters["texts"] = benchmark::Counter(static_cast<double>(texts), benchmark::Counter::kIsRate);
    Room_Current = previous;
    room.ClearLayers();
    GR_Text_Shutdown();
    GR_Texture_FreeAll();
    rig.Close();
}
BENCHMARK(BM_TextElementLayer)->ArgNames({"clip"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void Quiet(const char*) {}

// A game of one empty room and one font of about 3,000 glyphs.
std::vector<uint8_t> LargeFontGame() {
    databuild::Description game;
    game.header->roomOrder = {0};
    databuild::RoomDescription room;
    room.name = "rm_main";
    game.rooms = std::vector<databuild::RoomDescription>{room};
    databuild::FontDescription font;
    font.name = "fnt_large";
    font.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    font.size = 12;
    font.ranges = {{32, 0x1FFF}};
    game.fonts = std::vector<databuild::FontDescription>{font};
    return databuild::Build(game);
}

void BM_FontGetInfo(benchmark::State& state) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    HarnessOptions options;
    options.gameData = LargeFontGame();
    options.nullGraphics = true;
    RunnerHarness harness;
    const BuiltinFunction info = harness.Start(options) ? RegisteredBuiltin("font_get_info") : nullptr;
    const BuiltinFunction collect = RegisteredBuiltin("gc_collect");
    const CFontVN* font = Font_Get(0);
    if (info == nullptr || collect == nullptr || font == nullptr) {
        state.SkipWithError("the harness did not start the game with its font");
    } else {
        for (auto _ : state) {
            RValue argument, result;
            RValue_InitReal(&argument, 0);
            RValue_InitUndefined(&result);
            info(result, nullptr, nullptr, 1, &argument);
            benchmark::DoNotOptimize(result.obj);
            RValue_Free(&result);
            state.PauseTiming();
            RValue none;
            RValue_InitUndefined(&none);
            collect(none, nullptr, nullptr, 0, nullptr);
            state.ResumeTiming();
        }
        state.counters["glyphs"] = double(font->glyphs.size());
        state.SetItemsProcessed(state.iterations() * int64_t(font->glyphs.size()));
    }
    if (harness.Running()) harness.Stop();
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}
BENCHMARK(BM_FontGetInfo)->Unit(benchmark::kMillisecond);

}  // namespace
