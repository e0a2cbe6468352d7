// The text library's import of the game's fonts, what every start of the
// game pays at the end of building the library state: every font asset of
// the game's data (seven, DejaVu at 11 to 40 pixels, ASCII and Cyrillic)
// read through the runtime's font information into a library font record
// with its glyph grid, glyph map, kerning pairs and material. The runner is
// started once on the game's data (null window and graphics device, fake
// clock); each iteration empties the registry untimed and times one import.
// Reports fonts and glyphs per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_game_run.h"
#include "game/game_code.h"
#include "textlib/textlib.h"

VNL_VAR(__font_data_map);
VNL_VAR(__glyph_data_grid);
VNL_VAR(_system);
VNL_FUNC(array_length);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_keys_to_array);

namespace {

vnl::Value Registry() {
    const vnl::Value system = vnl::Member(vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_system), vnl_var__system);
    return system.Object() ? vnl::Member(system, vnl_var___font_data_map) : vnl::Value();
}

std::vector<std::string> Names(vnl::Frame& f, const vnl::Value& registry) {
    const vnl::Value keys = vnl::Call(f, vnl_fn_ds_map_keys_to_array, registry);
    std::vector<std::string> names;
    for (int32_t i = 0; i < vnl::Call(f, vnl_fn_array_length, keys).Int(); ++i) {
        names.push_back(vnl::Index(keys, i).Text());
    }
    return names;
}

void FontImport(benchmark::State& state) {
    BenchGameRun run(Game_DescriptorInit);
    if (!run.StartOnNullDevice(GAME_DATA_FILE) || Registry().IsUndefined()) {
        state.SkipWithError("the game's data does not start the text library");
        return;
    }
    vnl::Frame f("textlib_font_import_bench", nullptr, nullptr);
    const vnl::Value registry = Registry();
    const std::vector<std::string> names = Names(f, registry);
    int64_t glyphs = 0;
    for (const std::string& name : names) {
        const vnl::Value record = vnl::Call(f, vnl_fn_ds_map_find_value, registry, name);
        glyphs += vnl::Call(f, vnl_fn_ds_grid_width, vnl::Member(record, vnl_var___glyph_data_grid)).Int();
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (const std::string& name : names) vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_delete, name);
        state.ResumeTiming();
        vnl::Call(f, vnl_self_vnl_Script___ruzovazo_font_add_all_from_bundle);
    }
    if (Names(f, registry).size() != names.size()) state.SkipWithError("an import left a font out");
    state.counters["fonts"] = double(names.size());
    state.counters["glyphs"] = double(glyphs);
    state.counters["fonts_per_s"] =
        benchmark::Counter(double(names.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["glyphs_per_s"] =
        benchmark::Counter(double(glyphs) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(FontImport)->Unit(benchmark::kMillisecond);
