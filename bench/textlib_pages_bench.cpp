// The text library's page submission on the null graphics device: one page
// of 200 glyph quads (1,200 vertices in the library's 44-byte format) in one
// material, submitted through the library's text shader, frozen (drawn from
// its own GPU buffer) and unfrozen (copied into the vertex batch at every
// submission). The runner is started once on the game's data; each
// iteration sets the shader, submits the page and resets the shader (which
// flushes the batch), then empties the device's record. Reports pages
// submitted per second.
#include <benchmark/benchmark.h>

#include "bench/textlib_bench_run.h"
#include "game/game_code.h"
#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_globals.h"
#include "textlib/font/ruzovazo_font.h"

VNL_VAR(__get_vertex_buffer);
VNL_VAR(__finalize_vertex_buffers);
VNL_VAR(__submit);
VNL_VAR(__flush);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set);
VNL_FUNC(surface_create);
VNL_FUNC(surface_get_texture);
VNL_FUNC(vertex_colour);
VNL_FUNC(vertex_float2);
VNL_FUNC(vertex_normal);
VNL_FUNC(vertex_position_3d);
VNL_FUNC(vertex_texcoord);

namespace {

constexpr int32_t kGlyphs = 200;

// A page whose one buffer holds kGlyphs quads in a row of 10-pixel cells.
vnl::Value Page(vnl::Frame& f, bool frozen) {
    const vnl::Value page = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_page);
    const vnl::Value texture = vnl::Call(f, vnl_fn_surface_get_texture, vnl::Call(f, vnl_fn_surface_create, 64, 64));
    const vnl::Value material = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_material, "pages bench", texture, 0);
    const vnl::Value buffer = textlib::CallOn(f, page, vnl_var___get_vertex_buffer, {material});
    for (int32_t g = 0; g < kGlyphs; ++g) {
        const double l = 10.0 * (g % 40), t = 20.0 * (g / 40), r = l + 8, b = t + 14;
        const double corners[6][2] = {{l, t}, {r, t}, {l, b}, {r, t}, {r, b}, {l, b}};
        for (const auto& [x, y] : corners) {
            vnl::Call(f, vnl_fn_vertex_position_3d, buffer, x, y, 0);
            vnl::Call(f, vnl_fn_vertex_normal, buffer, 0, 0, 0);
            vnl::Call(f, vnl_fn_vertex_colour, buffer, 0xFFFFFF, 1);
            vnl::Call(f, vnl_fn_vertex_texcoord, buffer, x / 400, y / 100);
            vnl::Call(f, vnl_fn_vertex_float2, buffer, 0, 0);
        }
    }
    textlib::CallOn(f, page, vnl_var___finalize_vertex_buffers, {frozen});
    return page;
}

void Submit(benchmark::State& state, bool frozen) {
    BenchGameRun run(Game_DescriptorInit);
    const bool started = TextLibBench_StartOnNullDevice(run).Object() != nullptr;
    if (!started) {
        state.SkipWithError("the game's data does not start the text library");
    } else {
        // No frame passes while the page is submitted, so an unfrozen page
        // stays unfrozen (it would freeze itself in a later frame).
        vnl::Frame f("textlib_pages_bench", nullptr, nullptr);
        const vnl::Value page = Page(f, frozen);
        // The null device keeps a copy of every draw; emptied each time so
        // that the record does not grow through the run.
        auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
        for (auto _ : state) {
            vnl::Call(f, vnl_fn_shader_set, textlib::TextShader());
            textlib::CallOn(f, page, vnl_var___submit, {false});
            vnl::Call(f, vnl_fn_shader_reset);
            if (device != nullptr) device->ClearRecord();
        }
        state.counters["glyphs"] = kGlyphs;
        state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        textlib::CallOn(f, page, vnl_var___flush);
    }
}

void Frozen(benchmark::State& state) { Submit(state, true); }
void Unfrozen(benchmark::State& state) { Submit(state, false); }

}  // namespace

BENCHMARK(Frozen)->Unit(benchmark::kMicrosecond);
BENCHMARK(Unfrozen)->Unit(benchmark::kMicrosecond);
