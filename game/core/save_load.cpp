// The player's progress in "savegame.json": the global script scr_save_load
// binds save_game, load_game, load_skill_tree_only and reset_game_data. A
// save holds the saved globals of the globals table and the skill tree's
// node levels; loading applies them back (a value outside the global's kind
// or range keeps its start value), resetting puts the reset globals back to
// their start values. The runner writes a text file whole at its
// close, through a temporary file renamed over the old one, so a save that
// fails leaves the old file as it was.
#include <cmath>
#include <cstdio>
#include <string>

#include "game/core/game_globals.h"
#include "game/core/save_file.h"
#include "game/game_code.h"
#include "runner/core/log.h"

VNL_GLOBAL(save_game);
VNL_GLOBAL(load_game);
VNL_GLOBAL(load_skill_tree_only);
VNL_GLOBAL(reset_game_data);
VNL_GLOBAL(pause);
VNL_GLOBAL(pickup_pitch);
VNL_GLOBAL(pickup_count);
VNL_GLOBAL(last_room);
VNL_GLOBAL(debugmode);
VNL_GLOBAL(tutorial_completed);
VNL_GLOBAL(tutorial_step);
VNL_VAR(globals);
VNL_VAR(skill_tree);
VNL_VAR(id);
VNL_VAR(level);
VNL_VAR(nodes);
VNL_VAR(num_nodes);
VNL_VAR(unlock_flag);
VNL_VAR(lines_dirty);
VNL_VAR(find_node_by_id);
VNL_VAR(recalc_cost);
VNL_VAR(recalculate_all_unlocks);
VNL_FUNC(show_debug_message);
VNL_FUNC(file_exists);
VNL_FUNC(file_delete);
VNL_FUNC(file_text_open_write);
VNL_FUNC(file_text_write_string);
VNL_FUNC(file_text_close);
VNL_FUNC(json_parse);
VNL_FUNC(json_stringify);
VNL_FUNC(struct_set);
VNL_FUNC(variable_struct_names_count);
VNL_FUNC(array_push);
VNL_FUNC(array_length);
VNL_FUNC(is_array);
VNL_FUNC(variable_global_exists);
VNL_FUNC(variable_global_get);
VNL_FUNC(variable_instance_exists);

namespace {

constexpr double kSelf = -1;

// The globals a reset sets first, in this order; the others follow in table order.
const LinkRecord* const kResetFirst[] = {&vnl_global_pause,     &vnl_global_pickup_pitch,
                                         &vnl_global_pickup_count, &vnl_global_last_room,
                                         &vnl_global_debugmode, &vnl_global_tutorial_completed,
                                         &vnl_global_tutorial_step};

void Message(vnl::Frame& f, const char* text, const vnl::Value& name) {
    vnl::Call(f, vnl_fn_show_debug_message, std::string(text) + game::SaveFileText(name));
}

bool FileExists(vnl::Frame& f, const vnl::Value& name) { return vnl::Call(f, vnl_fn_file_exists, name).Bool(); }

// True when self holds the variable.
bool SelfHas(vnl::Frame& f, const LinkRecord& variable) {
    return vnl::Call(f, vnl_fn_variable_instance_exists, kSelf, variable.name).Bool();
}

bool IsNumber(const vnl::Value& value) {
    const uint32_t kind = value.Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The SavedGlobals record: every global the table marks as saved.
vnl::Value SavedGlobals(vnl::Frame& f) {
    vnl::Value saved = vnl::Struct();
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) {
        if (entry.saved) vnl::Call(f, vnl_fn_struct_set, saved, entry.global->name, vnl::GetGlobal(*entry.global));
    }
    return saved;
}

// One SavedNodeLevel per node of the live controller, in node order.
vnl::Value LiveNodeLevels(vnl::Frame& f, const vnl::Value& controller) {
    vnl::Value list = vnl::Array(f, {});
    const double count = vnl::GetOn(f, controller, vnl_var_num_nodes).Real();
    const vnl::Value nodes = vnl::GetOn(f, controller, vnl_var_nodes);
    for (int32_t i = 0; game::Less(i, count); ++i) {
        const vnl::Value node = vnl::Index(nodes, i);
        vnl::Value record = vnl::Struct();
        vnl::SetMember(record, vnl_var_id, vnl::Member(node, vnl_var_id));
        vnl::SetMember(record, vnl_var_level, vnl::Member(node, vnl_var_level));
        vnl::Call(f, vnl_fn_array_push, list, record);
    }
    return list;
}

// The old file's "skill_tree" member, whatever it holds; an empty list when
// the file cannot be read or parsed or has none.
vnl::Value OldNodeLevels(vnl::Frame& f, const vnl::Value& name) {
    vnl::Value list = vnl::Array(f, {});
    std::string text, error;
    if (!game::ReadJoinedLines(f, name, &text, &error)) return list;
    vnl::Try(
        [&] {
            const vnl::Value root = vnl::Call(f, vnl_fn_json_parse, text);
            if (game::IsStruct(f, root) && game::HasMember(f, root, "skill_tree")) {
                list = game::MemberNamed(f, root, "skill_tree");
            }
        },
        [&](const vnl::Value&) { list = vnl::Array(f, {}); });
    return list;
}

// A saved value as a log line shows it: numbers and switches as they are,
// anything else by its kind only (a hostile file's text stays out of the log).
std::string Described(const vnl::Value& value) {
    const uint32_t kind = value.Kind();
    if (kind == VALUE_BOOL) return value.Bool() ? "true" : "false";
    if (IsNumber(value)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value.Real());
        return text;
    }
    if (kind == VALUE_STRING) return "a text";
    if (kind == VALUE_ARRAY) return "a list";
    if (kind == VALUE_OBJECT) return "a struct";
    return "no value";
}

// What a saved global may hold, for the log line of a value refused.
std::string Wanted(const game::GlobalDefault& entry) {
    const game::SavedRange& range = entry.range;
    if (entry.start == game::GlobalStart::LevelFlags) return "a list of three switches";
    char text[96];
    std::snprintf(text, sizeof text, "%s from %.17g to %.17g", range.whole ? "a whole number" : "a number", range.low,
                  range.high);
    return text;
}

// True when the value is a number (or a switch) inside the global's range;
// NaN lies in no range.
bool InRange(const game::SavedRange& range, const vnl::Value& value) {
    if (!IsNumber(value)) return false;
    const double x = value.Real();
    return x >= range.low && x <= range.high && (!range.whole || x == std::floor(x));
}

// True when the saved value can stand for the global: the start value's
// kind (numbers and switches are one: the game turns its 0 switches into
// true) and inside the global's range; the level flags are a list of three
// switches.
bool Acceptable(vnl::Frame& f, const game::GlobalDefault& entry, const vnl::Value& value) {
    if (entry.start != game::GlobalStart::LevelFlags) return InRange(entry.range, value);
    if (!vnl::Call(f, vnl_fn_is_array, value).Bool() || vnl::Call(f, vnl_fn_array_length, value).Int() != 3) {
        return false;
    }
    for (int32_t i = 0; i < 3; ++i) {
        if (!InRange(entry.range, vnl::Index(value, i))) return false;
    }
    return true;
}

// The saved globals of the table that the file's "globals" names, each set
// when its value is acceptable; a value that is not keeps the global's start
// value, with one log line. Members that name no saved global are not
// loaded (one log line counts them): a save cannot replace the game's own
// globals, such as its functions or its biome table.
void ApplyGlobals(vnl::Frame& f, const vnl::Value& name, const vnl::Value& globals) {
    int32_t loaded = 0;
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) {
        if (!entry.saved || !game::HasMember(f, globals, entry.global->name)) continue;
        ++loaded;
        const vnl::Value value = game::MemberNamed(f, globals, entry.global->name);
        if (Acceptable(f, entry, value)) {
            vnl::SetGlobal(*entry.global, value);
            continue;
        }
        Log_Write(LogLevel::Warning, "game", "load_game: \"%s\" in \"%s\" holds %s, not %s: it keeps its start value",
                  entry.global->name, game::SaveFileText(name).c_str(), Described(value).c_str(),
                  Wanted(entry).c_str());
        game::SetGlobalDefault(f, entry);
    }
    const int32_t others = vnl::Call(f, vnl_fn_variable_struct_names_count, globals).Int() - loaded;
    if (others > 0) {
        Log_Write(LogLevel::Warning, "game",
                  "load_game: %d members of \"globals\" in \"%s\" name no saved global: not loaded", others,
                  game::SaveFileText(name).c_str());
    }
}

// The start-up formula of the energy pool over the loaded globals; a value
// it cannot compute with leaves the pool as it was, with a log line.
void RefillEnergyPool(vnl::Frame& f) {
    vnl::Try([&] { game::RecomputeEnergyPool(f); },
             [&](const vnl::Value& caught) {
                 Log_Write(LogLevel::Warning, "game", "load_game: the energy pool is not recomputed: %s",
                           game::CaughtErrorText(caught).c_str());
             });
}

// The saved levels applied to self's nodes (self is a skill-tree controller):
// each entry's node found by id, its level set, its cost updated and, above
// level 0, its unlock flag's global set to true. The costs are updated
// through the controller's own recalc_cost (no script of that name exists),
// so they always match the loaded levels. Entries that are not a struct with
// an "id" and a numeric "level" are skipped.
void ApplyNodeLevels(vnl::Frame& f, const char* caller, const vnl::Value& entries) {
    if (!SelfHas(f, vnl_var_nodes) || !SelfHas(f, vnl_var_find_node_by_id)) return;
    const bool recalc = SelfHas(f, vnl_var_recalc_cost);
    const int32_t count =
        vnl::Call(f, vnl_fn_is_array, entries).Bool() ? vnl::Call(f, vnl_fn_array_length, entries).Int() : 0;
    int32_t skipped = 0;
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value entry = vnl::Index(entries, i);
        if (!game::IsStruct(f, entry) || !game::HasMember(f, entry, "id") || !game::HasMember(f, entry, "level") ||
            !IsNumber(game::MemberNamed(f, entry, "level"))) {
            ++skipped;
            continue;
        }
        const vnl::Value found =
            vnl::CallMethod(f, vnl::Get(f, vnl_var_find_node_by_id), game::MemberNamed(f, entry, "id"));
        if (game::Equal(found.Real(), -1)) continue;
        const int32_t index = found.Int();
        // Read again after every call: the controller's methods may replace the list.
        vnl::SetMember(vnl::Index(vnl::Get(f, vnl_var_nodes), index), vnl_var_level,
                       game::MemberNamed(f, entry, "level"));
        if (recalc) vnl::CallMethod(f, vnl::Get(f, vnl_var_recalc_cost), index);
        const vnl::Value node = vnl::Index(vnl::Get(f, vnl_var_nodes), index);
        const vnl::Value flag = vnl::Member(node, vnl_var_unlock_flag);
        if (game::Less(0, vnl::Member(node, vnl_var_level).Real()) && flag.Kind() == VALUE_STRING &&
            !flag.Text().empty()) {
            game::SetGlobalByName(f, caller, flag, true);
        }
    }
    if (skipped > 0) {
        Log_Write(LogLevel::Warning, "game", "%s: %d skill-tree entries skipped: not an id with a numeric level",
                  caller, skipped);
    }
}

// The controller's own method of that name, else the global function of that
// name (the unlock rule is a global script function), run with self; the
// global one only on a self holding the tree's nodes, which it walks.
void CallOwnMethod(vnl::Frame& f, const LinkRecord& method) {
    if (SelfHas(f, method)) {
        vnl::CallMethod(f, vnl::Get(f, method));
    } else if (SelfHas(f, vnl_var_nodes) && vnl::Call(f, vnl_fn_variable_global_exists, method.name).Bool()) {
        vnl::CallMethod(f, vnl::Call(f, vnl_fn_variable_global_get, method.name));
    }
}

}  // namespace

// function save_game(name = "savegame.json"): the saved globals and the node
// levels (the live controller's, else the old file's) written as one line
// of JSON; the success line only once the file is written.
RValue* vnl_Script_save_game(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_save_game", self, other, result, argc, argv);
    const vnl::Value name = game::SaveFileName(f.Arg(0));
    f.Line(1);
    const vnl::Value globals = SavedGlobals(f);
    f.Line(2);
    vnl::Value nodes = vnl::Array(f, {});
    vnl::Value controller;
    f.Line(3);
    if (game::SkillTreeController(f, &controller) &&
        vnl::Call(f, vnl_fn_variable_instance_exists, controller, "nodes").Bool()) {
        nodes = LiveNodeLevels(f, controller);
    } else if (FileExists(f, name)) {
        nodes = OldNodeLevels(f, name);
    }
    f.Line(4);
    vnl::Value data = vnl::Struct();
    vnl::SetMember(data, vnl_var_globals, globals);
    vnl::SetMember(data, vnl_var_skill_tree, nodes);
    const vnl::Value text = vnl::Call(f, vnl_fn_json_stringify, data);
    f.Line(5);
    const vnl::Value file = vnl::Call(f, vnl_fn_file_text_open_write, name);
    vnl::Call(f, vnl_fn_file_text_write_string, file, text);
    if (!vnl::Call(f, vnl_fn_file_text_close, file).Bool()) {
        Log_Write(LogLevel::Warning, "game", "save_game: the save \"%s\" was not written; the old one is kept",
                  game::SaveFileText(name).c_str());
        return f.Return();
    }
    f.Line(6);
    Message(f, "Сохранение успешно выполнено: ", name);
    return f.Return();
}

// function load_game(name = "savegame.json"): the saved globals applied
// (those of the globals table only, each checked against its kind and
// range), the energy pool refilled and the node levels applied to every
// skill-tree controller; false when there is no usable save. The file stays
// as it is: the next save writes the values loaded.
RValue* vnl_Script_load_game(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_load_game", self, other, result, argc, argv);
    const vnl::Value name = game::SaveFileName(f.Arg(0));
    f.Line(1);
    vnl::Value root;
    if (!FileExists(f, name) || !game::ReadSaveRoot(f, "load_game", name, &root)) {
        Message(f, "Файл сохранения не найден: ", name);
        return f.Return(false);
    }
    f.Line(2);
    if (game::HasMember(f, root, "globals")) {
        const vnl::Value globals = game::MemberNamed(f, root, "globals");
        if (game::IsStruct(f, globals)) {
            ApplyGlobals(f, name, globals);
        } else {
            Log_Write(LogLevel::Warning, "game",
                      "load_game: \"globals\" in \"%s\" is %s, not a struct: no global is loaded",
                      game::SaveFileText(name).c_str(), Described(globals).c_str());
        }
    }
    f.Line(3);
    if (vnl::Call(f, vnl_fn_variable_global_exists, "net_energy_base").Bool() &&
        vnl::Call(f, vnl_fn_variable_global_exists, "net_energy_pct_mult").Bool()) {
        RefillEnergyPool(f);
    }
    f.Line(4);
    if (game::HasMember(f, root, "skill_tree")) {
        const vnl::Value entries = game::MemberNamed(f, root, "skill_tree");
        vnl::Value controller;
        if (game::SkillTreeController(f, &controller) &&
            vnl::Call(f, vnl_fn_variable_instance_exists, controller, "nodes").Bool()) {
            vnl::With(f, game::AssetRef(game::AssetType::Object, game::obj_skill_tree), [&] {
                ApplyNodeLevels(f, "load_game", entries);
                CallOwnMethod(f, vnl_var_recalculate_all_unlocks);
                if (SelfHas(f, vnl_var_lines_dirty)) vnl::Set(f, vnl_var_lines_dirty, true);
            });
        }
    }
    f.Line(5);
    Message(f, "Загрузка успешно завершена: ", name);
    return f.Return(true);
}

// function load_skill_tree_only(name = "savegame.json"), self the skill-tree
// controller: the node levels applied, costs updated and the lines marked
// for rebuilding; true when the save holds "skill_tree". Silent.
RValue* vnl_Script_load_skill_tree_only(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script_load_skill_tree_only", self, other, result, argc, argv);
    const vnl::Value name = game::SaveFileName(f.Arg(0));
    f.Line(1);
    vnl::Value root;
    if (!FileExists(f, name) || !game::ReadSaveRoot(f, "load_skill_tree_only", name, &root)) {
        return f.Return(false);
    }
    f.Line(2);
    if (!game::HasMember(f, root, "skill_tree")) return f.Return(false);
    ApplyNodeLevels(f, "load_skill_tree_only", game::MemberNamed(f, root, "skill_tree"));
    f.Line(3);
    CallOwnMethod(f, vnl_var_recalculate_all_unlocks);
    vnl::Set(f, vnl_var_lines_dirty, true);
    return f.Return(true);
}

// function reset_game_data(name = "savegame.json"): the save area's file
// deleted and the reset globals back at their start values.
RValue* vnl_Script_reset_game_data(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_reset_game_data", self, other, result, argc, argv);
    const vnl::Value name = game::SaveFileName(f.Arg(0));
    f.Line(1);
    if (FileExists(f, name)) vnl::Call(f, vnl_fn_file_delete, name);
    f.Line(2);
    const auto first = [](const LinkRecord* global) {
        for (const LinkRecord* named : kResetFirst) {
            if (named == global) return true;
        }
        return false;
    };
    for (const LinkRecord* global : kResetFirst) {
        for (const game::GlobalDefault& entry : game::GlobalDefaults()) {
            if (entry.global == global) game::SetGlobalDefault(f, entry);
        }
    }
    for (const game::GlobalDefault& entry : game::GlobalDefaults()) {
        if (entry.reset && !first(entry.global)) game::SetGlobalDefault(f, entry);
    }
    f.Line(3);
    vnl::Call(f, vnl_fn_show_debug_message, "Все игровые переменные сброшены точно к стартовым!");
    return f.Return();
}

// The four save functions bound as method values in globals of their names.
RValue* vnl_GlobalScript_scr_save_load(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                       RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_save_load", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_save_game, vnl::Method(f, vnl_Script_save_game, false));
    f.Line(1);
    vnl::SetGlobal(vnl_global_load_game, vnl::Method(f, vnl_Script_load_game, false));
    f.Line(2);
    vnl::SetGlobal(vnl_global_load_skill_tree_only, vnl::Method(f, vnl_Script_load_skill_tree_only, false));
    f.Line(3);
    vnl::SetGlobal(vnl_global_reset_game_data, vnl::Method(f, vnl_Script_reset_game_data, false));
    return f.Return();
}
