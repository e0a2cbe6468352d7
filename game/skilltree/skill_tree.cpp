// The skill-tree controller obj_skill_tree: its Create reads the room's node
// definitions (obj_skill_node instances) into SkillNode records and destroys
// them, links the nodes, works out their depths, prices and opens them and
// restores the bought levels; its Step plays the intro, finds the node under
// the mouse, sells levels and eases what the drawing shows; Room End notes
// the room left. obj_skill_node only declares the definition variables.
#include <algorithm>

#include "game/game_code.h"
#include "game/skilltree/skill_tree.h"

// obj_skill_node's definition variables.
VNL_VAR(node_id);
VNL_VAR(prereq_ids);
VNL_VAR(display_name);
VNL_VAR(tooltip_text);
VNL_VAR(icon_sprite);
VNL_VAR(max_level);
VNL_VAR(bonus_stat);
VNL_VAR(bonus_amount);
VNL_VAR(bonus_display);
VNL_VAR(node_colour);
VNL_VAR(unlock_flag);
VNL_VAR(cost_dust_base);
VNL_VAR(cost_dust_inc);
VNL_VAR(cost_stone_base);
VNL_VAR(cost_stone_inc);
VNL_VAR(cost_silver_base);
VNL_VAR(cost_silver_inc);
VNL_VAR(cost_crystal_base);
VNL_VAR(cost_crystal_inc);
VNL_VAR(cost_gold_base);
VNL_VAR(cost_gold_inc);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(depth);
VNL_VAR(room);
VNL_VAR(delta_time);
VNL_VAR(image_speed);
// SkillNode and SkillConnection fields.
VNL_VAR(id);
VNL_VAR(name);
VNL_VAR(sprite);
// The price of the next level, derived by recalc_cost from the base and the increase. It goes
// stale when level changes, so Purchase recalculates it after each sale.
VNL_VAR(cost_dust);
VNL_VAR(cost_stone);
VNL_VAR(cost_silver);
VNL_VAR(cost_gold);
VNL_VAR(cost_crystal);
VNL_VAR(level);
VNL_VAR(prereqs);
VNL_VAR(tooltip);
VNL_VAR(scale);
VNL_VAR(purchase_anim);
VNL_VAR(unlocked);
VNL_VAR(can_purchase);
VNL_VAR(visual_progress);
// Distance from the root along the prerequisites, 0 for a node without any and -1 while
// unresolved. It is a field of the record, separate from the instance variable depth that orders
// the drawing.
VNL_VAR(dept);
VNL_VAR(intro_scale);
VNL_VAR(intro_active);
// from and to are positions in nodes, the prerequisite and the node that needs it. Reordering or
// removing entries of nodes after Create would make the links point at the wrong records.
VNL_VAR(from);
VNL_VAR(to);
VNL_VAR(progress);
// The controller's variables.
VNL_VAR(nodes);
VNL_VAR(num_nodes);
VNL_VAR(connections);
VNL_VAR(num_connections);
// Positions in nodes, not the records themselves. Hovering, easing and the level fill walk only
// this list, so a node that is not in it can't be pointed at or bought, and its scale stands
// still.
VNL_VAR(visible_nodes);
VNL_VAR(hovered);
VNL_VAR(last_hovered);
VNL_VAR(frame);
VNL_VAR(line_vb_anim);
// Raised by the intro and by a purchase, the moments here when nodes appear, grow or change level.
VNL_VAR(lines_dirty);
VNL_VAR(find_node_by_id);
VNL_VAR(recalc_cost);
VNL_VAR(can_afford);
VNL_VAR(intro_delay);
VNL_VAR(intro_timer);
VNL_VAR(intro_wave);
VNL_VAR(intro_done);
VNL_VAR(sound_node);
// Counts seconds since the hovered node last changed, unlike intro_timer, which counts Steps.
VNL_VAR(tooltip_anim_timer);
VNL_VAR(tooltip_sway_phase);
VNL_VAR(_ps);
VNL_VAR(_ptype1);
VNL_GLOBAL(line_vformat);
VNL_GLOBAL(dust);
VNL_GLOBAL(res_stone);
VNL_GLOBAL(res_silver);
VNL_GLOBAL(res_gold);
VNL_GLOBAL(res_crystal);
VNL_GLOBAL(sfx_volume);
VNL_GLOBAL(last_room);
VNL_GLOBAL(recalculate_all_unlocks);
VNL_GLOBAL(update_tooltip);
VNL_GLOBAL(load_skill_tree_only);
VNL_GLOBAL(save_game);
VNL_GLOBAL(mouse_x_precise);
VNL_GLOBAL(mouse_y_precise);
VNL_FUNC(array_push);
VNL_FUNC(array_length);
VNL_FUNC(string_split);
VNL_FUNC(instance_destroy);
VNL_FUNC(part_system_create);
VNL_FUNC(part_system_draw_order);
VNL_FUNC(part_system_depth);
VNL_FUNC(part_type_create);
VNL_FUNC(part_type_shape);
VNL_FUNC(part_type_size);
VNL_FUNC(part_type_scale);
VNL_FUNC(part_type_speed);
VNL_FUNC(part_type_orientation);
VNL_FUNC(part_type_alpha3);
VNL_FUNC(part_type_blend);
VNL_FUNC(part_type_life);
VNL_FUNC(part_type_direction);
VNL_FUNC(part_type_colour1);
VNL_FUNC(part_particles_create);
VNL_FUNC(effect_create_depth);
VNL_FUNC(vertex_format_begin);
VNL_FUNC(vertex_format_add_position_3d);
VNL_FUNC(vertex_format_add_colour);
VNL_FUNC(vertex_format_add_texcoord);
VNL_FUNC(vertex_format_end);
VNL_FUNC(audio_play_sound);
VNL_FUNC(mouse_check_button_pressed);
VNL_FUNC(variable_global_get);
VNL_FUNC(variable_global_set);
VNL_FUNC(irandom);
VNL_FUNC(random_range);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(point_direction);
VNL_FUNC(point_distance);
VNL_FUNC(lerp);

namespace {

// Depths 0 to 3 get a wave of their own; deeper nodes wait for the last reveal.
constexpr int32_t kIntroWaves = 4;
constexpr double kHoverRadius = 20;
constexpr int32_t kSparks = 10;

// The definition variables, their defaults, in the object's order.
void DefineNode(vnl::Frame& f) {
    vnl::Set(f, vnl_var_node_id, "zero");
    f.Line(1);
    vnl::Set(f, vnl_var_prereq_ids, "");
    f.Line(2);
    vnl::Set(f, vnl_var_display_name, "display_name");
    f.Line(3);
    vnl::Set(f, vnl_var_tooltip_text, "tooltip_text");
    f.Line(4);
    vnl::Set(f, vnl_var_icon_sprite, game::AssetRef(game::AssetType::Sprite, game::spr_node_default));
    f.Line(5);
    vnl::Set(f, vnl_var_max_level, 4);
    f.Line(6);
    vnl::Set(f, vnl_var_bonus_stat, "");
    f.Line(7);
    vnl::Set(f, vnl_var_bonus_amount, 0);
    f.Line(8);
    vnl::Set(f, vnl_var_bonus_display, "");
    f.Line(9);
    // The 64-bit kind is needed because 0xff000000 is above the largest signed 32-bit integer. The
    // low 24 bits are 0, which is black, until the node's room unit writes its own colour.
    vnl::Set(f, vnl_var_node_colour, vnl::Value::Adopt(RValue_MakeInt64(0xff000000LL)));
    f.Line(10);
    vnl::Set(f, vnl_var_unlock_flag, "");
    // These zeros are what lets AssignRow leave out prices of 0: without them NodeFromDefinition
    // would read variables that were never set.
    const LinkRecord* const costs[] = {&vnl_var_cost_dust_base,    &vnl_var_cost_dust_inc,
                                       &vnl_var_cost_stone_base,   &vnl_var_cost_stone_inc,
                                       &vnl_var_cost_silver_base,  &vnl_var_cost_silver_inc,
                                       &vnl_var_cost_crystal_base, &vnl_var_cost_crystal_inc,
                                       &vnl_var_cost_gold_base,    &vnl_var_cost_gold_inc};
    int32_t line = 10;
    for (const LinkRecord* cost : costs) {
        f.Line(++line);
        vnl::Set(f, *cost, 0);
    }
}

// A SkillNode record from the definition instance that is self.
vnl::Value NodeFromDefinition(vnl::Frame& f) {
    vnl::Value n = vnl::Struct();
    // Reads from self and writes to the record. Self must therefore be the definition instance,
    // which holds inside the with in Create; called directly from the controller it would read the
    // controller's variables.
    const auto copy = [&](const LinkRecord& field, const LinkRecord& from) {
        vnl::SetMember(n, field, vnl::Get(f, from));
    };
    copy(vnl_var_id, vnl_var_node_id);
    copy(vnl_var_x, vnl_var_x);
    copy(vnl_var_y, vnl_var_y);
    copy(vnl_var_name, vnl_var_display_name);
    copy(vnl_var_sprite, vnl_var_icon_sprite);
    for (const LinkRecord* cost :
         {&vnl_var_cost_dust_base, &vnl_var_cost_dust_inc, &vnl_var_cost_stone_base, &vnl_var_cost_stone_inc,
          &vnl_var_cost_silver_base, &vnl_var_cost_silver_inc, &vnl_var_cost_gold_base, &vnl_var_cost_gold_inc,
          &vnl_var_cost_crystal_base, &vnl_var_cost_crystal_inc}) {
        copy(*cost, *cost);
    }
    // Only placeholders. Create fills them through recalc_cost once the records are in nodes,
    // because recalc_cost finds a record by its index there.
    for (const LinkRecord* price :
         {&vnl_var_cost_dust, &vnl_var_cost_stone, &vnl_var_cost_silver, &vnl_var_cost_gold, &vnl_var_cost_crystal}) {
        vnl::SetMember(n, *price, 0);
    }
    copy(vnl_var_unlock_flag, vnl_var_unlock_flag);
    vnl::SetMember(n, vnl_var_level, 0);
    copy(vnl_var_max_level, vnl_var_max_level);
    const vnl::Value prereqIds = vnl::Get(f, vnl_var_prereq_ids);
    // An empty list must become an array of length 0, since that length is what marks a root when
    // the depths are worked out.
    const bool none = prereqIds.Kind() == VALUE_STRING && prereqIds.Text().empty();
    vnl::SetMember(n, vnl_var_prereqs,
                   none ? vnl::Array(f, {}) : vnl::Call(f, vnl_fn_string_split, prereqIds, ","));
    copy(vnl_var_tooltip, vnl_var_tooltip_text);
    vnl::SetMember(n, vnl_var_scale, 1);
    vnl::SetMember(n, vnl_var_purchase_anim, 0);
    vnl::SetMember(n, vnl_var_unlocked, false);
    vnl::SetMember(n, vnl_var_can_purchase, false);
    copy(vnl_var_bonus_stat, vnl_var_bonus_stat);
    copy(vnl_var_bonus_amount, vnl_var_bonus_amount);
    copy(vnl_var_bonus_display, vnl_var_bonus_display);
    vnl::SetMember(n, vnl_var_visual_progress, 0);
    copy(vnl_var_node_colour, vnl_var_node_colour);
    return n;
}

// Returns a reference to the record, not a copy, so a field set through the result changes the
// node in nodes. The index is not checked. Self must be the controller.
vnl::Value Node(vnl::Frame& f, int32_t index) { return vnl::Index(vnl::Get(f, vnl_var_nodes), index); }

int32_t Length(vnl::Frame& f, const vnl::Value& array) { return vnl::Call(f, vnl_fn_array_length, array).Int(); }

// Plays once, without looping, at the effects volume. The priority decides which sounds give way
// when too many play: purchases and refusals use 10, hovering 5.
void PlaySound(vnl::Frame& f, int32_t sound, double priority) {
    vnl::Call(f, vnl_fn_audio_play_sound, game::AssetRef(game::AssetType::Sound, sound), priority, false,
              vnl::GetGlobal(vnl_global_sfx_volume));
}

// Goes the given share of the remaining way, so the eases here are fast at first and slow down:
// from 0 to 1 with 0.1 gives 0.1, then 0.19. They advance once per Step, whatever the real time.
double Lerp(vnl::Frame& f, const vnl::Value& from, double to, double amount) {
    return vnl::Call(f, vnl_fn_lerp, from, to, amount).Real();
}

}  // namespace

namespace game {

// Scans in order and returns the first match, so with duplicate ids the earlier node wins. It
// reads num_nodes and not the array's length, so Create has to set num_nodes before the first
// search.
int32_t SkillTreeFindNode(vnl::Frame& f, const vnl::Value& id) {
    const int32_t count = vnl::Get(f, vnl_var_num_nodes).Int();
    const vnl::Value nodes = vnl::Get(f, vnl_var_nodes);
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value other = vnl::Member(vnl::Index(nodes, i), vnl_var_id);
        if (RValue_Equal(other.Raw(), id.Raw())) return i;
    }
    return -1;
}

}  // namespace game

// find_node_by_id(id): the first node's index whose id equals id, else -1.
RValue* vnl_Script_obj_skill_tree_find_node_by_id(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                 RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_skill_tree_find_node_by_id", self, other, result, argc, argv);
    return f.Return(game::SkillTreeFindNode(f, f.Arg(0)));
}

// recalc_cost(index): each price = base + increase * level.
RValue* vnl_Script_obj_skill_tree_recalc_cost(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_skill_tree_recalc_cost", self, other, result, argc, argv);
    const vnl::Value n = Node(f, f.Arg(0).Int());
    // Levels already bought, so the result is the price of the next one. energy_1, with stone 20
    // and 10, costs 20 at level 0 and 50 at level 3.
    const double level = vnl::Member(n, vnl_var_level).Real();
    const struct {
        const LinkRecord& price;
        const LinkRecord& base;
        const LinkRecord& inc;
    } rules[] = {{vnl_var_cost_dust, vnl_var_cost_dust_base, vnl_var_cost_dust_inc},
                 {vnl_var_cost_stone, vnl_var_cost_stone_base, vnl_var_cost_stone_inc},
                 {vnl_var_cost_silver, vnl_var_cost_silver_base, vnl_var_cost_silver_inc},
                 {vnl_var_cost_gold, vnl_var_cost_gold_base, vnl_var_cost_gold_inc},
                 {vnl_var_cost_crystal, vnl_var_cost_crystal_base, vnl_var_cost_crystal_inc}};
    int32_t line = 0;
    for (const auto& rule : rules) {
        f.Line(++line);
        vnl::SetMember(n, rule.price,
                       vnl::Member(n, rule.base).Real() + vnl::Member(n, rule.inc).Real() * level);
    }
    return f.Return();
}

// can_afford(index): every resource at least the node's price (within the
// runtime's epsilon), dust first; stops at the first that falls short.
RValue* vnl_Script_obj_skill_tree_can_afford(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                            RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_skill_tree_can_afford", self, other, result, argc, argv);
    const vnl::Value n = Node(f, f.Arg(0).Int());
    const struct {
        const LinkRecord& resource;
        const LinkRecord& price;
    } pairs[] = {{vnl_global_dust, vnl_var_cost_dust},
                 {vnl_global_res_stone, vnl_var_cost_stone},
                 {vnl_global_res_silver, vnl_var_cost_silver},
                 {vnl_global_res_gold, vnl_var_cost_gold},
                 {vnl_global_res_crystal, vnl_var_cost_crystal}};
    for (const auto& pair : pairs) {
        const vnl::Value have = vnl::GetGlobal(pair.resource);
        const vnl::Value price = vnl::Member(n, pair.price);
        // A resource the node doesn't charge has price 0 and passes unless the holding is
        // negative. Purchase subtracts without another check, so this test is what keeps the
        // holdings from going below zero.
        if (!RValue_GreaterEqual(have.Raw(), price.Raw())) return f.Return(false);
    }
    return f.Return(true);
}

// Sets the defaults on each definition instance. It must come before the instance's room unit, or
// it would wipe out the row just written.
void vnl_Object_obj_skill_node_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_skill_node_PreCreate_0", self, other);
    DefineNode(f);
}

// Sets up the controller in an order that matters: records first, then the links, since a
// prerequisite may stand later in the list than the node that needs it, then depths and prices,
// and only then the unlocks and the saved levels, which need complete records. The particles and
// the vertex format come last and depend on no node.
void vnl_Object_obj_skill_tree_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_skill_tree_Create_0", self, other);
    vnl::Set(f, vnl_var_image_speed, 0);
    vnl::Set(f, vnl_var_nodes, vnl::Array(f, {}));
    vnl::Set(f, vnl_var_connections, vnl::Array(f, {}));
    f.Line(2);
    // Each definition read and destroyed; the records go to the controller,
    // which is `other` inside the with.
    const vnl::Value nodes = vnl::Get(f, vnl_var_nodes);
    // The array is taken into a local beforehand because self is the definition instance inside
    // the with, and reading nodes there would look at the wrong instance.
    vnl::With(f, game::AssetRef(game::AssetType::Object, game::obj_skill_node), [&] {
        vnl::Call(f, vnl_fn_array_push, nodes, NodeFromDefinition(f));
        // Without an argument this destroys self, the definition, and not the controller.
        vnl::Call(f, vnl_fn_instance_destroy);
    });
    f.Line(3);
    const int32_t count = Length(f, nodes);
    vnl::Set(f, vnl_var_num_nodes, count);
    f.Line(4);
    const vnl::Value connections = vnl::Get(f, vnl_var_connections);
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value prereqs = vnl::Member(vnl::Index(nodes, i), vnl_var_prereqs);
        const int32_t wanted = Length(f, prereqs);
        for (int32_t j = 0; j < wanted; ++j) {
            const int32_t p = game::SkillTreeFindNode(f, vnl::Index(prereqs, j));
            // An unknown id gets no link but stays in the node's prereqs, so that node's depth
            // remains -1 and it appears only with the intro's last reveal.
            if (p == -1) continue;
            vnl::Value link = vnl::Struct();
            vnl::SetMember(link, vnl_var_from, p);
            vnl::SetMember(link, vnl_var_to, i);
            vnl::SetMember(link, vnl_var_progress, 0);
            vnl::Call(f, vnl_fn_array_push, connections, link);
        }
    }
    f.Line(5);
    vnl::Set(f, vnl_var_num_connections, Length(f, connections));
    vnl::Set(f, vnl_var_visible_nodes, vnl::Array(f, {}));
    vnl::Set(f, vnl_var_hovered, -1);
    vnl::Set(f, vnl_var_last_hovered, -1);
    vnl::Set(f, vnl_var_frame, 0);
    vnl::Set(f, vnl_var_line_vb_anim, -1);
    vnl::Set(f, vnl_var_lines_dirty, true);
    // The three methods read nodes from self, so they are made here, in the controller's own
    // frame.
    vnl::Set(f, vnl_var_find_node_by_id, vnl::Method(f, vnl_Script_obj_skill_tree_find_node_by_id));
    vnl::Set(f, vnl_var_recalc_cost, vnl::Method(f, vnl_Script_obj_skill_tree_recalc_cost));
    vnl::Set(f, vnl_var_can_afford, vnl::Method(f, vnl_Script_obj_skill_tree_can_afford));
    f.Line(6);
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value n = vnl::Index(nodes, i);
        // Roots start at 0 and the rest as unresolved; the passes below fill in only what is still
        // -1.
        vnl::SetMember(n, vnl_var_dept, Length(f, vnl::Member(n, vnl_var_prereqs)) == 0 ? 0 : -1);
    }
    f.Line(7);
    // Passes until nothing more resolves: each pass resolves at least one
    // node or ends, so at most count + 1 passes run.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t i = 0; i < count; ++i) {
            const vnl::Value n = vnl::Index(nodes, i);
            if (!game::Equal(vnl::Member(n, vnl_var_dept).Real(), -1)) continue;
            double m = 0;
            bool ready = true;
            const vnl::Value prereqs = vnl::Member(n, vnl_var_prereqs);
            const int32_t wanted = Length(f, prereqs);
            for (int32_t j = 0; j < wanted; ++j) {
                const int32_t p = game::SkillTreeFindNode(f, vnl::Index(prereqs, j));
                // An unknown prerequisite counts as unresolved. Nodes that depend on it, or on
                // each other in a circle, keep -1, and the loop still ends because a pass without
                // progress stops it.
                const double depth = p == -1 ? -1 : vnl::Member(vnl::Index(nodes, p), vnl_var_dept).Real();
                if (game::Equal(depth, -1)) {
                    ready = false;
                    break;
                }
                m = std::max(m, depth);
            }
            if (ready) {
                // One more than the deepest prerequisite: zero 0, light 1, light_atack_per_1 2,
                // light_chain_1 3, light_atack_1 4. The new depth is used at once by later nodes
                // of the same pass; a node that comes before its prerequisite waits for the next
                // pass.
                vnl::SetMember(n, vnl_var_dept, m + 1);
                changed = true;
            }
        }
    }
    f.Line(8);
    vnl::Set(f, vnl_var_intro_delay, 30);
    vnl::Set(f, vnl_var_intro_timer, 0);
    vnl::Set(f, vnl_var_intro_wave, 0);
    vnl::Set(f, vnl_var_intro_done, false);
    vnl::Set(f, vnl_var_sound_node, game::AssetRef(game::AssetType::Sound, game::snd_node_reveal));
    vnl::Set(f, vnl_var_tooltip_anim_timer, 0);
    vnl::Set(f, vnl_var_tooltip_sway_phase, 0);
    f.Line(9);
    for (int32_t i = 0; i < count; ++i) {
        vnl::CallMethod(f, vnl::Get(f, vnl_var_recalc_cost), i);
        const vnl::Value n = Node(f, i);
        // At 0 a node can't be hovered, and so can't be bought, until the intro has grown it to
        // full size.
        vnl::SetMember(n, vnl_var_intro_scale, 0);
        vnl::SetMember(n, vnl_var_intro_active, false);
    }
    f.Line(10);
    // Reached through a global, as are the load and the save, so the globals must hold their
    // functions before this object is created.
    vnl::CallMethod(f, vnl::GetGlobal(vnl_global_recalculate_all_unlocks));
    f.Line(11);
    // Comes after the loops above, and nothing below it in Create changes a node, so the restored
    // levels are not reset.
    vnl::CallMethod(f, vnl::GetGlobal(vnl_global_load_skill_tree_only), "savegame.json");
    f.Line(12);
    // A smaller depth is drawn later, so the sparks appear over the tree.
    const double below = vnl::Get(f, vnl_var_depth).Real() - 1;
    const vnl::Value ps = vnl::Call(f, vnl_fn_part_system_create);
    vnl::Set(f, vnl_var__ps, ps);
    vnl::Call(f, vnl_fn_part_system_draw_order, ps, true);
    vnl::Call(f, vnl_fn_part_system_depth, ps, below);
    const vnl::Value type = vnl::Call(f, vnl_fn_part_type_create);
    vnl::Set(f, vnl_var__ptype1, type);
    vnl::Call(f, vnl_fn_part_type_shape, type, 1);
    // Shrinks by 0.02 a Step, so over a life of 30 to 40 Steps the size falls from 1 to between
    // 0.4 and 0.2.
    vnl::Call(f, vnl_fn_part_type_size, type, 1, 1, -0.02, 0);
    vnl::Call(f, vnl_fn_part_type_scale, type, 0.1, 0.1);
    // Slows by 0.05 a Step from 2, reaching 0 after 40 Steps, the longest life, so a spark doesn't
    // turn back. It travels about 40 units, close to the 30 to 50 at which Purchase places it from
    // the node.
    vnl::Call(f, vnl_fn_part_type_speed, type, 2, 2, -0.05, 0);
    vnl::Call(f, vnl_fn_part_type_orientation, type, 0, 0, 0, 0, true);
    vnl::Call(f, vnl_fn_part_type_alpha3, type, 1, 1, 1);
    vnl::Call(f, vnl_fn_part_type_blend, type, true);
    vnl::Call(f, vnl_fn_part_type_life, type, 30, 40);
    f.Line(13);
    // Vertices written with this format must give position, colour and texture coordinates in this
    // same order.
    vnl::Call(f, vnl_fn_vertex_format_begin);
    vnl::Call(f, vnl_fn_vertex_format_add_position_3d);
    vnl::Call(f, vnl_fn_vertex_format_add_colour);
    vnl::Call(f, vnl_fn_vertex_format_add_texcoord);
    vnl::SetGlobal(vnl_global_line_vformat, vnl::Call(f, vnl_fn_vertex_format_end));
}

namespace {

// Intro: every 30 Steps the next depth's open nodes appear, after four
// waves all the rest.
void IntroReveal(vnl::Frame& f) {
    if (vnl::Get(f, vnl_var_intro_done).Bool()) return;
    vnl::Set(f, vnl_var_intro_timer, vnl::Get(f, vnl_var_intro_timer).Real() + 1);
    const vnl::Value timer = vnl::Get(f, vnl_var_intro_timer);
    const vnl::Value delay = vnl::Get(f, vnl_var_intro_delay);
    // With a delay of 30 the waves fall on Steps 30, 60, 90 and 120 for depths 0 to 3, and the
    // remaining nodes follow on Step 150.
    if (!RValue_GreaterEqual(timer.Raw(), delay.Raw())) return;
    vnl::Set(f, vnl_var_intro_timer, 0);
    const int32_t count = vnl::Get(f, vnl_var_num_nodes).Int();
    const vnl::Value nodes = vnl::Get(f, vnl_var_nodes);
    const double wave = vnl::Get(f, vnl_var_intro_wave).Real();
    if (game::Less(wave, kIntroWaves)) {
        bool revealed = false;
        for (int32_t i = 0; i < count; ++i) {
            const vnl::Value n = vnl::Index(nodes, i);
            // A locked node of this depth is passed over and not tried again until the last
            // reveal, which ignores both depth and lock.
            if (game::Equal(vnl::Member(n, vnl_var_dept).Real(), wave) && vnl::Member(n, vnl_var_unlocked).Bool()) {
                vnl::SetMember(n, vnl_var_intro_active, true);
                revealed = true;
            }
        }
        // One sound for the whole wave, however many nodes appear, and none for an empty wave. The
        // last reveal is silent.
        if (revealed) {
            vnl::Call(f, vnl_fn_audio_play_sound, vnl::Get(f, vnl_var_sound_node), 10, false,
                      vnl::GetGlobal(vnl_global_sfx_volume));
        }
        vnl::Set(f, vnl_var_intro_wave, wave + 1);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const vnl::Value n = vnl::Index(nodes, i);
            if (!vnl::Member(n, vnl_var_intro_active).Bool()) vnl::SetMember(n, vnl_var_intro_active, true);
        }
        vnl::Set(f, vnl_var_intro_done, true);
    }
    vnl::Set(f, vnl_var_lines_dirty, true);
}

// Grows the revealed nodes to full size. It runs after IntroReveal, so a node starts to grow in
// the Step that reveals it.
void IntroGrowth(vnl::Frame& f) {
    const int32_t count = vnl::Get(f, vnl_var_num_nodes).Int();
    const vnl::Value nodes = vnl::Get(f, vnl_var_nodes);
    bool grew = false;
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value n = vnl::Index(nodes, i);
        const vnl::Value scale = vnl::Member(n, vnl_var_intro_scale);
        if (!vnl::Member(n, vnl_var_intro_active).Bool() || !game::Less(scale.Real(), 1)) continue;
        double next = Lerp(f, scale, 1, 0.1);
        // Each Step leaves 0.9 of the distance, so 0.99 is passed after 44 Steps. Without the jump
        // to 1 the scale would creep on, keeping the node out of reach of the mouse and the lines
        // dirty for much longer.
        if (next > 0.99) next = 1;
        vnl::SetMember(n, vnl_var_intro_scale, next);
        grew = true;
    }
    if (grew) vnl::Set(f, vnl_var_lines_dirty, true);
}

// Finds the node under the mouse afresh each Step and eases the visible nodes. If two are within
// reach, the later one in visible_nodes stays in hovered.
void HoverAndEase(vnl::Frame& f) {
    vnl::Set(f, vnl_var_hovered, -1);
    const vnl::Value mx = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_mouse_x_precise));
    const vnl::Value my = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_mouse_y_precise));
    const vnl::Value visible = vnl::Get(f, vnl_var_visible_nodes);
    const vnl::Value nodes = vnl::Get(f, vnl_var_nodes);
    const int32_t count = Length(f, visible);
    for (int32_t k = 0; k < count; ++k) {
        const vnl::Value idx = vnl::Index(visible, k);
        const vnl::Value n = vnl::Index(nodes, idx.Int());
        // The distance must be below the radius, so exactly 20 doesn't count.
        if (!game::Less(vnl::Member(n, vnl_var_intro_scale).Real(), 1) &&
            vnl::Call(f, vnl_fn_point_distance, mx, my, vnl::Member(n, vnl_var_x), vnl::Member(n, vnl_var_y))
                    .Real() < kHoverRadius) {
            vnl::Set(f, vnl_var_hovered, idx);
        }
        const vnl::Value hovered = vnl::Get(f, vnl_var_hovered);
        const double target = RValue_Equal(hovered.Raw(), idx.Raw()) ? 2 : 1;
        // Takes a fifth of the remaining way: a node newly hovered goes from 1 to 1.2, then 1.36,
        // towards 2, and back to 1 when the mouse leaves.
        vnl::SetMember(n, vnl_var_scale, Lerp(f, vnl::Member(n, vnl_var_scale), target, 0.2));
        const vnl::Value anim = vnl::Member(n, vnl_var_purchase_anim);
        if (game::Less(0, anim.Real())) vnl::SetMember(n, vnl_var_purchase_anim, Lerp(f, anim, 0, 0.3));
    }
}

// The global named by a node's field, raised or set.
void Purchase(vnl::Frame& f, int32_t index) {
    const vnl::Value n = Node(f, index);
    const vnl::Value maxLevel = vnl::Member(n, vnl_var_max_level);
    // A locked or fully bought node returns without a sound; only a lack of resources plays the
    // refusal.
    if (!vnl::Member(n, vnl_var_can_purchase).Bool() ||
        !game::Less(vnl::Member(n, vnl_var_level).Real(), maxLevel.Real())) {
        return;
    }
    if (!vnl::CallMethod(f, vnl::Get(f, vnl_var_can_afford), index).Bool()) {
        PlaySound(f, game::snd_refuse, 10);
        return;
    }
    const struct {
        const LinkRecord& resource;
        const LinkRecord& price;
    } pairs[] = {{vnl_global_dust, vnl_var_cost_dust},
                 {vnl_global_res_stone, vnl_var_cost_stone},
                 {vnl_global_res_silver, vnl_var_cost_silver},
                 {vnl_global_res_gold, vnl_var_cost_gold},
                 {vnl_global_res_crystal, vnl_var_cost_crystal}};
    // All the prices are taken together, after the check has passed for each resource. This must
    // come before recalc_cost below, or the player would pay the price of the following level.
    for (const auto& pair : pairs) {
        vnl::SetGlobal(pair.resource,
                       vnl::GetGlobal(pair.resource).Real() - vnl::Member(n, pair.price).Real());
    }
    // Read before the level is raised, as it could not be 0 afterwards.
    const bool first = game::Equal(vnl::Member(n, vnl_var_level).Real(), 0);
    vnl::SetMember(n, vnl_var_level, vnl::Member(n, vnl_var_level).Real() + 1);
    vnl::SetMember(n, vnl_var_purchase_anim, 1);
    const vnl::Value flag = vnl::Member(n, vnl_var_unlock_flag);
    if (first && !(flag.Kind() == VALUE_STRING && flag.Text().empty())) {
        vnl::Call(f, vnl_fn_variable_global_set, flag, true);
    }
    const vnl::Value stat = vnl::Member(n, vnl_var_bonus_stat);
    const vnl::Value amount = vnl::Member(n, vnl_var_bonus_amount);
    // Adds one level's amount to the named global, on top of what earlier levels gave: energy_1
    // adds 50 each time, 250 over its five levels. The global has to exist already and hold a
    // number.
    if (!(stat.Kind() == VALUE_STRING && stat.Text().empty()) && !game::Equal(amount.Real(), 0)) {
        const double now = vnl::Call(f, vnl_fn_variable_global_get, stat).Real();
        vnl::Call(f, vnl_fn_variable_global_set, stat, now + amount.Real());
    }
    PlaySound(f, game::snd_node_buy, 10);
    const vnl::Value x = vnl::Member(n, vnl_var_x);
    const vnl::Value y = vnl::Member(n, vnl_var_y);
    const vnl::Value colour = vnl::Member(n, vnl_var_node_colour);
    const vnl::Value ps = vnl::Get(f, vnl_var__ps);
    const vnl::Value type = vnl::Get(f, vnl_var__ptype1);
    for (int32_t i = 0; i < kSparks; ++i) {
        const vnl::Value dir = vnl::Call(f, vnl_fn_irandom, 360);
        const vnl::Value dist = vnl::Call(f, vnl_fn_random_range, 30, 50);
        const double px = x.Real() + vnl::Call(f, vnl_fn_lengthdir_x, dist, dir).Real();
        const double py = y.Real() + vnl::Call(f, vnl_fn_lengthdir_y, dist, dir).Real();
        // Points from the spark's starting place back to the node, so the sparks fly inwards: one
        // placed directly to the right, at 0 degrees, gets direction 180.
        const vnl::Value d = vnl::Call(f, vnl_fn_point_direction, px, py, x, y);
        // The type is shared by all sparks, so its direction is set again just before each one is
        // created.
        vnl::Call(f, vnl_fn_part_type_direction, type, d, d, 0, 0);
        vnl::Call(f, vnl_fn_part_type_colour1, type, colour);
        vnl::Call(f, vnl_fn_part_particles_create, ps, px, py, type, 1);
    }
    vnl::Call(f, vnl_fn_effect_create_depth, vnl::Get(f, vnl_var_depth).Real() - 1, 1, x, y, 0, colour);
    // The level is already raised here, so this gives the next price: energy_1 goes from 20 to 30
    // stone after its first level.
    vnl::CallMethod(f, vnl::Get(f, vnl_var_recalc_cost), index);
    vnl::CallMethod(f, vnl::GetGlobal(vnl_global_recalculate_all_unlocks));
    vnl::Set(f, vnl_var_lines_dirty, true);
    // Last, so that the resources, level, flag and bonus have their new values when the save runs.
    vnl::CallMethod(f, vnl::GetGlobal(vnl_global_save_game), vnl::Value());
}

// Eases each link towards the share of levels bought in its prerequisite while the node it leads
// to is unlocked, and otherwise back to 0, at a faster rate. It covers all links, visible or not.
void LinkFill(vnl::Frame& f) {
    const vnl::Value connections = vnl::Get(f, vnl_var_connections);
    const vnl::Value nodes = vnl::Get(f, vnl_var_nodes);
    const int32_t count = vnl::Get(f, vnl_var_num_connections).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value c = vnl::Index(connections, i);
        const vnl::Value a = vnl::Index(nodes, vnl::Member(c, vnl_var_from).Int());
        const vnl::Value b = vnl::Index(nodes, vnl::Member(c, vnl_var_to).Int());
        const vnl::Value progress = vnl::Member(c, vnl_var_progress);
        if (vnl::Member(b, vnl_var_unlocked).Bool()) {
            // Keeps the divisor at 1 or more, so a maximum of 0 can't divide by zero. With level 2
            // of 5 the target is 0.4, and the first Step from 0 gives 0.056.
            const double full = std::max(1.0, vnl::Member(a, vnl_var_max_level).Real());
            vnl::SetMember(c, vnl_var_progress,
                           Lerp(f, progress, vnl::Member(a, vnl_var_level).Real() / full, 0.14));
        } else {
            vnl::SetMember(c, vnl_var_progress, Lerp(f, progress, 0, 0.35));
        }
    }
}

// Eases the shown progress of visible nodes towards level / maximum, for example 0.6 at level 3 of
// 5.
void LevelFill(vnl::Frame& f) {
    const vnl::Value visible = vnl::Get(f, vnl_var_visible_nodes);
    const vnl::Value nodes = vnl::Get(f, vnl_var_nodes);
    const int32_t count = Length(f, visible);
    for (int32_t k = 0; k < count; ++k) {
        const vnl::Value n = vnl::Index(nodes, vnl::Index(visible, k).Int());
        const double maxLevel = vnl::Member(n, vnl_var_max_level).Real();
        // Nodes with a single level are left out and keep visual_progress 0; this also rules out a
        // division by zero.
        if (!game::Less(1, maxLevel)) continue;
        vnl::SetMember(n, vnl_var_visual_progress,
                       Lerp(f, vnl::Member(n, vnl_var_visual_progress),
                            vnl::Member(n, vnl_var_level).Real() / maxLevel, 0.18));
    }
}

}  // namespace

// The order carries data: the intro settles which nodes are full size, hovering needs that, buying
// needs the hovered node, and the two fills then already see the new level.
void vnl_Object_obj_skill_tree_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_skill_tree_Step_0", self, other);
    IntroReveal(f);
    f.Line(1);
    IntroGrowth(f);
    f.Line(2);
    HoverAndEase(f);
    f.Line(3);
    const vnl::Value hovered = vnl::Get(f, vnl_var_hovered);
    // True only in the Step in which the button goes down, so holding it sells one level and not
    // one per Step.
    if (vnl::Call(f, vnl_fn_mouse_check_button_pressed, 1).Bool() && !game::Equal(hovered.Real(), -1)) {
        Purchase(f, hovered.Int());
    }
    f.Line(4);
    LinkFill(f);
    f.Line(5);
    LevelFill(f);
    f.Line(6);
    const vnl::Value now = vnl::Get(f, vnl_var_hovered);
    const vnl::Value before = vnl::Get(f, vnl_var_last_hovered);
    // Leaving a node also counts as a change: the timers restart, but the tooltip update and the
    // sound need a new node.
    if (!RValue_Equal(now.Raw(), before.Raw())) {
        if (!game::Equal(now.Real(), -1)) {
            vnl::CallMethod(f, vnl::GetGlobal(vnl_global_update_tooltip), now);
            PlaySound(f, game::snd_node_reveal, 5);
        }
        vnl::Set(f, vnl_var_last_hovered, now);
        vnl::Set(f, vnl_var_tooltip_anim_timer, 0);
        vnl::Set(f, vnl_var_tooltip_sway_phase, 0);
    }
    f.Line(7);
    if (!game::Equal(vnl::Get(f, vnl_var_hovered).Real(), -1)) {
        // delta_time is in microseconds, so 16667 gives about 0.0167 seconds. The tooltip
        // therefore keeps real time even when the frame rate drops.
        const double seconds = vnl::Get(f, vnl_var_delta_time).Real() / 1000000;
        vnl::Set(f, vnl_var_tooltip_anim_timer, vnl::Get(f, vnl_var_tooltip_anim_timer).Real() + seconds);
        vnl::Set(f, vnl_var_tooltip_sway_phase, vnl::Get(f, vnl_var_tooltip_sway_phase).Real() + seconds);
    }
    f.Line(8);
    // Grows by 1 in 20 Steps, whether or not a node is hovered.
    vnl::Set(f, vnl_var_frame, vnl::Get(f, vnl_var_frame).Real() + 0.05);
}

// Room End: last_room = room.
void vnl_Object_obj_skill_tree_Other_5(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_skill_tree_Other_5", self, other);
    // At Room End, room is still the one being left, so the next room can read where the player
    // came from.
    vnl::SetGlobal(vnl_global_last_room, vnl::Get(f, vnl_var_room));
}
