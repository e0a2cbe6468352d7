// Baking the game's "fnt_main" (DejaVu Sans 24, full ranges) with the
// two-pixel outline onto a 2048 x 2048 page on the OpenGL device (Mesa in
// an offscreen window), as the pause menu's Create event does for two
// fonts. Each iteration times one bake, through the finished sprite; the
// baked font is deleted untimed. Reports the glyphs per bake and the
// process's resident memory: what one baked font keeps (its page sprite,
// with the page's pixels kept on the CPU and its mask) and the peak the
// bake itself reaches (two page surfaces and the read-back), what stays
// after the baked font is deleted, and the growth per later bake and delete.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/textlib_bench_run.h"
#include "textlib/textlib.h"

VNL_VAR(__font_data_map);
VNL_VAR(__glyph_data_grid);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_find_value);

namespace {

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); 0 when absent.
double StatusKb(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    double kb = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kb = std::strtod(line + length + 1, nullptr);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

void Bake(vnl::Frame& f, const std::string& name) {
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir_2px, "fnt_main", name.c_str(),
              0, false, 2048);
}

void FontBakeMain2048(benchmark::State& state) {
    BenchGameRun run(Game_DescriptorInit);
    const vnl::Value system = TextLibBench_StartOnGl(run);
    if (system.IsUndefined()) {
        state.SkipWithError("no OpenGL device or the text library did not start");
        return;
    }
    vnl::Frame f("textlib_font_bake_bench", nullptr, nullptr);
    const vnl::Value source = vnl::Call(f, vnl_fn_ds_map_find_value,
                                        vnl::Member(system, vnl_var___font_data_map), "fnt_main");
    const double glyphs =
        vnl::Call(f, vnl_fn_ds_grid_width, vnl::Member(source, vnl_var___glyph_data_grid)).Real();

    // One bake kept, for the memory it holds and the peak it reaches.
    const double before = StatusKb("VmRSS");
    Bake(f, "fnt_main_kept");
    const double kept = StatusKb("VmRSS") - before;
    const double peak = StatusKb("VmHWM") - before;
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_delete, "fnt_main_kept");
    const double afterDelete = StatusKb("VmRSS") - before;

    for (auto _ : state) {
        Bake(f, "fnt_main_baked");
        state.PauseTiming();
        vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_delete, "fnt_main_baked");
        state.ResumeTiming();
    }
    const double afterLoop = StatusKb("VmRSS") - before;
    state.counters["glyphs"] = glyphs;
    state.counters["growth_per_bake_MB"] =
        (afterLoop - afterDelete) / double(state.iterations()) / 1024;
    state.counters["kept_MB"] = kept / 1024;
    state.counters["peak_growth_MB"] = peak / 1024;
    state.counters["after_delete_MB"] = afterDelete / 1024;
}

}  // namespace

BENCHMARK(FontBakeMain2048)->Unit(benchmark::kMillisecond)->Iterations(5);
