// The script scr_tree_func: the unlock rule recalculate_all_unlocks and
// update_tooltip, both run with the skill-tree controller as self, and the
// six kinds of tooltip line, each by its own constructor. A node opens when
// every prerequisite that exists is fully bought; a tooltip is a list of
// typed lines (title, description, divider, level, price, stat) that the
// panel lays out.
#include "game/game_code.h"
#include "game/skilltree/skill_tree.h"

// Registers the skill-tree functions and line constructors as globals, decides which nodes are
// open, and builds the text data shown for each. scr_tree_func has to run first, because
// recalculate_all_unlocks reaches update_tooltip through its global. A recalculation goes in three
// passes over shared controller state: it flags the nodes, gathers the open indices, then has
// update_tooltip replace tooltip_lines on those nodes. The line structs carry a kind string and
// raw values, and the panel's drawing code picks font, height and colour from the kind.
VNL_GLOBAL(recalculate_all_unlocks);
VNL_GLOBAL(update_tooltip);
VNL_GLOBAL(TooltipLineTitle);
VNL_GLOBAL(TooltipLineDesc);
VNL_GLOBAL(TooltipLineDivider);
VNL_GLOBAL(TooltipLineLevel);
VNL_GLOBAL(TooltipLineCost);
VNL_GLOBAL(TooltipLineBonus);

namespace tree_func {

VNL_VAR(nodes);
VNL_VAR(num_nodes);
VNL_VAR(visible_nodes);
VNL_VAR(prereqs);
VNL_VAR(level);
VNL_VAR(max_level);
VNL_VAR(unlocked);
VNL_VAR(can_purchase);
VNL_VAR(name);
VNL_VAR(tooltip);
VNL_VAR(cost_dust);
VNL_VAR(cost_stone);
VNL_VAR(cost_silver);
VNL_VAR(cost_gold);
VNL_VAR(cost_crystal);
VNL_VAR(bonus_stat);
VNL_VAR(bonus_amount);
VNL_VAR(bonus_display);
VNL_VAR(tooltip_lines);
VNL_VAR(kind);
VNL_VAR(text);
VNL_VAR(dust);
VNL_VAR(stone);
VNL_VAR(silver);
VNL_VAR(gold);
VNL_VAR(crystal);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(string);
VNL_FUNC(variable_global_exists);
VNL_FUNC(variable_global_get);

// True only for a string of no characters. A number or an undefined value is not empty here, so a
// description of such a kind would still get its line.
bool IsEmptyText(const vnl::Value& value) { return value.Kind() == VALUE_STRING && value.Text().empty(); }

// Goes through the runtime's own string function, so a real 3 reads "3"; std::to_string would give
// "3.000000".
std::string Text(vnl::Frame& f, const vnl::Value& value) { return vnl::Call(f, vnl_fn_string, value).Text(); }

// The constructor of a line with a text: kind, then text.
RValue* TextLine(const char* name, const LinkRecord& self_link, const char* kind, CInstance* self,
                 CInstance* other, RValue* result, int32_t argc, RValue** argv, bool withText) {
    vnl::ScriptScope f(name, self, other, result, argc, argv);
    vnl::ConstructorEnter(f, self_link);
    vnl::Set(f, vnl_var_kind, kind);
    f.Line(1);
    // The divider's constructor is called without arguments, so argument 0 is not read for it. Its
    // text member is still set, to an empty string.
    vnl::Set(f, vnl_var_text, withText ? f.Arg(0) : vnl::Value(""));
    return f.Return();
}

}  // namespace tree_func

using namespace tree_func;

RValue* vnl_Script_TooltipLineTitle(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                    RValue** argv) {
    // The kind strings here and in the constructors below must match the ones LineHeight and
    // DrawLine compare against. A kind they don't know gets height 0 and is not drawn.
    return TextLine("vnl_Script_TooltipLineTitle", vnl_self_vnl_Script_TooltipLineTitle, "title", self, other,
                    result, argc, argv, true);
}
RValue* vnl_Script_TooltipLineDesc(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                   RValue** argv) {
    return TextLine("vnl_Script_TooltipLineDesc", vnl_self_vnl_Script_TooltipLineDesc, "desc", self, other, result,
                    argc, argv, true);
}
RValue* vnl_Script_TooltipLineDivider(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                      RValue** argv) {
    return TextLine("vnl_Script_TooltipLineDivider", vnl_self_vnl_Script_TooltipLineDivider, "divider", self,
                    other, result, argc, argv, false);
}
RValue* vnl_Script_TooltipLineLevel(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                    RValue** argv) {
    return TextLine("vnl_Script_TooltipLineLevel", vnl_self_vnl_Script_TooltipLineLevel, "level", self, other,
                    result, argc, argv, true);
}
RValue* vnl_Script_TooltipLineBonus(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                    RValue** argv) {
    return TextLine("vnl_Script_TooltipLineBonus", vnl_self_vnl_Script_TooltipLineBonus, "bonus", self, other,
                    result, argc, argv, true);
}
// TooltipLineCost(dust, stone, silver, gold, crystal)
RValue* vnl_Script_TooltipLineCost(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_TooltipLineCost", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_TooltipLineCost);
    vnl::Set(f, vnl_var_kind, "cost");
    // The order is the parameter order: i picks both the member and the argument, so moving one
    // entry would store one resource's price under another's name.
    const LinkRecord* const members[] = {&vnl_var_dust, &vnl_var_stone, &vnl_var_silver, &vnl_var_gold,
                                         &vnl_var_crystal};
    for (int32_t i = 0; i < 5; ++i) {
        f.Line(i + 1);
        vnl::Set(f, *members[i], f.Arg(i));
    }
    return f.Return();
}

// recalculate_all_unlocks(): every node's unlocked and can_purchase, the
// open nodes' indices in visible_nodes and their tooltips rebuilt.
RValue* vnl_Script_recalculate_all_unlocks(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv) {
    vnl::ScriptScope f("vnl_Script_recalculate_all_unlocks", self, other, result, argc, argv);
    // The bound comes from num_nodes, not from the array's length, so num_nodes must not exceed
    // the number of entries in nodes.
    const int32_t count = vnl::Get(f, vnl_var_num_nodes).Int();
    for (int32_t i = 0; i < count; ++i) {
        f.Line(1);
        const vnl::Value n = vnl::Index(vnl::Get(f, vnl_var_nodes), i);
        // Starts true, so a node without prerequisites is open from the beginning.
        bool open = true;
        const vnl::Value prereqs = vnl::Member(n, vnl_var_prereqs);
        const int32_t wanted = vnl::Call(f, vnl_fn_array_length, prereqs).Int();
        for (int32_t j = 0; j < wanted; ++j) {
            const int32_t p = game::SkillTreeFindNode(f, vnl::Index(prereqs, j));
            // An id that finds no node is skipped, not counted as unmet. A node whose
            // prerequisites are all unknown therefore opens.
            if (p == -1) continue;
            const vnl::Value required = vnl::Index(vnl::Get(f, vnl_var_nodes), p);
            // Part of the levels is not enough: a prerequisite at level 2 of 3 keeps the node
            // closed, at 3 of 3 it lets it through. The first unmet one settles the answer and
            // ends the search.
            if (game::Less(vnl::Member(required, vnl_var_level).Real(),
                           vnl::Member(required, vnl_var_max_level).Real())) {
                open = false;
                break;
            }
        }
        // The rule reads level and max_level and never another node's unlocked, so the result does
        // not depend on the order of the nodes and one pass is enough.
        vnl::SetMember(n, vnl_var_unlocked, open);
        // Means open and below the top level, nothing more. The price and the stock of resources
        // are not looked at.
        vnl::SetMember(n, vnl_var_can_purchase,
                       open && game::Less(vnl::Member(n, vnl_var_level).Real(),
                                          vnl::Member(n, vnl_var_max_level).Real()));
    }
    f.Line(2);
    // A fresh array on each run, so indices from an earlier run cannot linger. It is filled in
    // ascending order and stored on the controller once complete.
    const vnl::Value visible = vnl::Array(f, {});
    for (int32_t i = 0; i < count; ++i) {
        if (vnl::Member(vnl::Index(vnl::Get(f, vnl_var_nodes), i), vnl_var_unlocked).Bool()) {
            vnl::Call(f, vnl_fn_array_push, visible, i);
        }
    }
    vnl::Set(f, vnl_var_visible_nodes, visible);
    f.Line(3);
    const int32_t open = vnl::Call(f, vnl_fn_array_length, visible).Int();
    // Locked nodes are passed over: they keep the lines they had, or have no tooltip_lines at all.
    // That is why HoveredNode tests unlocked and the member's existence before the panel reads the
    // lines.
    for (int32_t k = 0; k < open; ++k) {
        vnl::CallMethod(f, vnl::GetGlobal(vnl_global_update_tooltip), vnl::Index(visible, k));
    }
    return f.Return();
}

// update_tooltip(index): the node's tooltip_lines built anew from its state.
RValue* vnl_Script_update_tooltip(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_update_tooltip", self, other, result, argc, argv);
    // The index is used without a range check, so the caller must pass a valid position in nodes.
    // The lines are a snapshot: after a change to the level or the stat they stay as they are
    // until this runs again.
    const vnl::Value n = vnl::Index(vnl::Get(f, vnl_var_nodes), f.Arg(0).Int());
    const vnl::Value level = vnl::Member(n, vnl_var_level);
    const vnl::Value maxLevel = vnl::Member(n, vnl_var_max_level);
    const bool maxed = RValue_GreaterEqual(level.Raw(), maxLevel.Raw());
    f.Line(1);
    const vnl::Value lines = vnl::Array(f, {});
    const auto add = [&](const vnl::Value& line) { vnl::Call(f, vnl_fn_array_push, lines, line); };
    // The order of the add calls is the order on the panel, top to bottom.
    add(vnl::New(f, vnl_self_vnl_Script_TooltipLineTitle, vnl::Member(n, vnl_var_name)));
    f.Line(2);
    const vnl::Value description = vnl::Member(n, vnl_var_tooltip);
    if (!IsEmptyText(description)) add(vnl::New(f, vnl_self_vnl_Script_TooltipLineDesc, description));
    f.Line(3);
    add(vnl::New(f, vnl_self_vnl_Script_TooltipLineDivider));
    f.Line(4);
    // At level 2 of 5 the label is followed by "2 / 5"; at 5 of 5 the single word for the maximum
    // replaces the whole text.
    const std::string levelText = maxed ? std::string(game::Drawn("Макс"))
                                        : game::Drawn("Уровень: ") + Text(f, level) + " / " + Text(f, maxLevel);
    add(vnl::New(f, vnl_self_vnl_Script_TooltipLineLevel, levelText));
    f.Line(5);
    // A maxed node has nothing left to buy, so it gets no price. A node whose prices are all 0
    // still gets the line: LineHeight reserves the row, and DrawCostRow leaves it blank.
    if (!maxed) {
        add(vnl::New(f, vnl_self_vnl_Script_TooltipLineCost, vnl::Member(n, vnl_var_cost_dust),
                     vnl::Member(n, vnl_var_cost_stone), vnl::Member(n, vnl_var_cost_silver),
                     vnl::Member(n, vnl_var_cost_gold), vnl::Member(n, vnl_var_cost_crystal)));
    }
    f.Line(6);
    const vnl::Value stat = vnl::Member(n, vnl_var_bonus_stat);
    const vnl::Value amount = vnl::Member(n, vnl_var_bonus_amount);
    // bonus_stat holds the name of a global variable. Without a name, or with an amount of 0,
    // there is no bonus to show and the line is left out.
    if (!IsEmptyText(stat) && !game::Equal(amount.Real(), 0)) {
        f.Line(7);
        // The global is read only if it exists; a stat not yet set counts as 0, so an amount of 5
        // shows "0 -> 5 (+5)".
        const vnl::Value current = vnl::Call(f, vnl_fn_variable_global_exists, stat).Bool()
                                       ? vnl::Call(f, vnl_fn_variable_global_get, stat)
                                       : vnl::Value(0);
        // Joined directly to the number, so any space or colon between them has to be part of
        // bonus_display.
        const std::string display = Text(f, vnl::Member(n, vnl_var_bonus_display));
        std::string text;
        if (maxed) {
            text = display + Text(f, current);
        } else {
            const vnl::Value next(current.Real() + amount.Real());
            // Only a positive amount needs a sign added, since a negative one brings its own
            // minus. From 10, an amount of 2 gives "10 -> 12 (+2)" and -2 gives "10 -> 8 (-2)".
            const std::string sign = game::Less(0, amount.Real()) ? "+" : "";
            text = display + Text(f, current) + " -> " + Text(f, next) + " (" + sign + Text(f, amount) + ")";
        }
        add(vnl::New(f, vnl_self_vnl_Script_TooltipLineBonus, text));
    }
    f.Line(8);
    // Stored last and as a whole, so repeated calls replace the list and never lengthen it.
    vnl::SetMember(n, vnl_var_tooltip_lines, lines);
    return f.Return();
}

RValue* vnl_GlobalScript_scr_tree_func(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                       RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_tree_func", self, other, result, argc, argv);
    // Both plain functions pass false as the last argument, while the constructors below leave it
    // at its default. Keep that difference when adding an entry.
    vnl::SetGlobal(vnl_global_recalculate_all_unlocks, vnl::Method(f, vnl_Script_recalculate_all_unlocks, false));
    f.Line(1);
    vnl::SetGlobal(vnl_global_update_tooltip, vnl::Method(f, vnl_Script_update_tooltip, false));
    const struct {
        const LinkRecord& global;
        ScriptFunction function;
    } lines[] = {{vnl_global_TooltipLineTitle, vnl_Script_TooltipLineTitle},
                 {vnl_global_TooltipLineDesc, vnl_Script_TooltipLineDesc},
                 {vnl_global_TooltipLineDivider, vnl_Script_TooltipLineDivider},
                 {vnl_global_TooltipLineLevel, vnl_Script_TooltipLineLevel},
                 {vnl_global_TooltipLineCost, vnl_Script_TooltipLineCost},
                 {vnl_global_TooltipLineBonus, vnl_Script_TooltipLineBonus}};
    int32_t line = 1;
    for (const auto& entry : lines) {
        f.Line(++line);
        vnl::SetGlobal(entry.global, vnl::Method(f, entry.function));
    }
    return f.Return();
}
