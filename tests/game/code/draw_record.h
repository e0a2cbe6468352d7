// The drawing built-ins the menu fixture's record leaves out (stretched and
// four-cornered sprites, wrapped text, wide lines, primitives, draw_self and
// the library's drop-in text), recorded into the same ordered record, so a
// test reads every draw of a frame with the colour and alpha set before it.
// Shared by the tests of the tooltip panel, the well's and the biome cards'
// drawing.
#pragma once

#include <string>
#include <vector>

#include "tests/game/code/main_menu_fixture.h"

namespace draw_record {

inline constexpr const char* kNames[] = {"draw_sprite_stretched_ext", "draw_text_ext", "draw_line_width",
                                         "draw_self",                 "draw_sprite_pos", "draw_primitive_begin",
                                         "draw_vertex",               "draw_primitive_end"};
// Recorders of the built-ins a table names, into the menu fixture's ordered
// record, each calling the built-in it replaced. A table of another test's
// own names gets its own recorders; installing twice in one run is a no-op.
template <const auto& Names>
struct Recorders {
    static inline BuiltinFunction originals[std::size(Names)] = {};
    template <size_t N>
    static void Record(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
        main_menu_fixture::Seen call{Names[N], {}};
        for (int i = 0; i < argc; ++i) call.args.push_back(vnl::Value::Copy(&args[i]));
        main_menu_fixture::Recorded().push_back(std::move(call));
        originals[N](result, self, other, argc, args);
    }
    template <size_t... N>
    static void InstallEach(std::index_sequence<N...>) {
        const auto install = [](size_t n, BuiltinFunction recorder) {
            int32_t id = -1, argc = 0;
            const char* name = nullptr;
            BuiltinFunction current = nullptr;
            if (!Function_FindByName(Names[n], &id) || !Function_GetInfo(id, &name, &current, &argc)) return;
            if (current == recorder) return;  // already recording this run
            originals[n] = current;
            Function_Replace(Names[n], recorder);
        };
        (install(N, Record<N>), ...);
    }
    static void Install() { InstallEach(std::make_index_sequence<std::size(Names)>()); }
};
// Installs this record beside the menu fixture's (and that one too when
// asked: a fixture that has not installed it) and empties the record.
inline void Install(bool withMenuRecord) {
    if (withMenuRecord) {
        main_menu_fixture::InstallRecorders(std::make_index_sequence<std::size(main_menu_fixture::kRecordedNames)>());
    }
    Recorders<kNames>::Install();
    main_menu_fixture::Recorded().clear();
}

// One recorded draw with the draw state set before it.
struct Draw {
    std::string name;
    std::vector<vnl::Value> args;
    double colour, alpha, halign, valign;
    double Arg(size_t i) const { return i < args.size() ? args[i].Real() : -1; }
    std::string Text(size_t i) const { return i < args.size() ? args[i].Text() : std::string(); }
};

// The record's draws (not its setters), each with the state at it; the
// state starts white, opaque, left and top.
inline std::vector<Draw> Draws() {
    std::vector<Draw> out;
    double colour = 0xFFFFFF, alpha = 1, halign = 0, valign = 0;
    for (const main_menu_fixture::Seen& call : main_menu_fixture::Recorded()) {
        if (call.name == "draw_set_colour") {
            colour = call.Arg(0);
        } else if (call.name == "draw_set_alpha") {
            alpha = call.Arg(0);
        } else if (call.name == "draw_set_halign") {
            halign = call.Arg(0);
        } else if (call.name == "draw_set_valign") {
            valign = call.Arg(0);
        } else if (call.name.rfind("draw_", 0) == 0 && call.name != "draw_set_font") {
            out.push_back({call.name, call.args, colour, alpha, halign, valign});
        }
    }
    return out;
}
inline std::vector<Draw> DrawsOf(const std::string& name) {
    std::vector<Draw> out;
    for (const Draw& d : Draws()) {
        if (d.name == name) out.push_back(d);
    }
    return out;
}
// The last value the record set through the setter, or `fallback`.
inline double LastSet(const std::string& setter, double fallback) {
    double value = fallback;
    for (const main_menu_fixture::Seen& call : main_menu_fixture::Recorded()) {
        if (call.name == setter) value = call.Arg(0);
    }
    return value;
}

}  // namespace draw_record
