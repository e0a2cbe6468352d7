// A plain instance of obj_skill_tree standing in for the skill-tree
// controller that saving and loading talk to: its nodes (id, level,
// max_level, unlock_flag and the five resources' cost fields), num_nodes,
// lines_dirty and the methods find_node_by_id, recalc_cost and
// recalculate_all_unlocks over the functions below, bound to the instance.
// Shared by the save tests and the save fuzz target.
#pragma once

#include <string>
#include <vector>

#include "game/game_code.h"
#include "runner/core/instance_ids.h"

namespace skill_tree_stand_in {

VNL_VAR(nodes);
VNL_VAR(num_nodes);
VNL_VAR(lines_dirty);
VNL_VAR(find_node_by_id);
VNL_VAR(recalc_cost);
VNL_VAR(recalculate_all_unlocks);
VNL_VAR(unlock_calls);
VNL_VAR(id);
VNL_VAR(level);
VNL_VAR(max_level);
VNL_VAR(unlock_flag);
VNL_FUNC(instance_create_depth);
VNL_FUNC(struct_set);
VNL_FUNC(struct_get);

// Resources whose costs recalc_cost rewrites.
inline const char* const kResources[] = {"dust", "stone", "silver", "gold", "crystal"};

struct Node {
    const char* id;
    double level;
    double maxLevel;
    const char* unlockFlag;
    double costBase;  // every resource's base cost
    double costInc;   // and increment
};

// find_node_by_id(id): the first index whose id equals the argument (strings
// by text, numbers by value), else -1.
inline RValue* FindNodeById(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("stand_in_find_node_by_id", self, other, result, argc, argv);
    const vnl::Value wanted = f.Arg(0);
    const vnl::Value nodes = vnl::Get(f, vnl_var_nodes);
    const int32_t count = vnl::Get(f, vnl_var_num_nodes).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value id = vnl::Member(vnl::Index(nodes, i), vnl_var_id);
        const bool same = id.Kind() == VALUE_STRING ? wanted.Kind() == VALUE_STRING && id.Text() == wanted.Text()
                                                    : wanted.Kind() == VALUE_REAL && id.Real() == wanted.Real();
        if (same) return f.Return(i);
    }
    return f.Return(-1);
}

// recalc_cost(index): cost_<r> = cost_<r>_base + cost_<r>_inc * level.
inline RValue* RecalcCost(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("stand_in_recalc_cost", self, other, result, argc, argv);
    const vnl::Value node = vnl::Index(vnl::Get(f, vnl_var_nodes), f.Arg(0).Int());
    const double level = vnl::Member(node, vnl_var_level).Real();
    for (const char* resource : kResources) {
        const std::string cost = std::string("cost_") + resource;
        const double base = vnl::CallArgs(f, vnl_fn_struct_get, {node, cost + "_base"}).Real();
        const double inc = vnl::CallArgs(f, vnl_fn_struct_get, {node, cost + "_inc"}).Real();
        vnl::CallArgs(f, vnl_fn_struct_set, {node, cost, base + inc * level});
    }
    return f.Return();
}

// recalculate_all_unlocks(): counted in unlock_calls.
inline RValue* RecalculateAllUnlocks(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                     RValue** argv) {
    vnl::ScriptScope f("stand_in_recalculate_all_unlocks", self, other, result, argc, argv);
    vnl::Set(f, vnl_var_unlock_calls, vnl::Get(f, vnl_var_unlock_calls).Real() + 1);
    return f.Return();
}

// Makes the stand-in with the nodes (num_nodes as given, or their count).
inline vnl::Value Make(const std::vector<Node>& list, int32_t numNodes = -1) {
    vnl::Frame outer("stand_in_make", nullptr, nullptr);
    const vnl::Value instance = vnl::Call(outer, vnl_fn_instance_create_depth, 0, 0, 0,
                                          game::AssetRef(game::AssetType::Object, game::obj_skill_tree));
    vnl::Frame f("stand_in_make", Instance_FindById(instance.Int()), nullptr);
    vnl::Value nodes = vnl::Array(f, {});
    for (size_t i = 0; i < list.size(); ++i) {
        const Node& row = list[i];
        vnl::Value node = vnl::Struct();
        vnl::SetMember(node, vnl_var_id, row.id);
        vnl::SetMember(node, vnl_var_level, row.level);
        vnl::SetMember(node, vnl_var_max_level, row.maxLevel);
        vnl::SetMember(node, vnl_var_unlock_flag, row.unlockFlag);
        for (const char* resource : kResources) {
            const std::string cost = std::string("cost_") + resource;
            vnl::CallArgs(f, vnl_fn_struct_set, {node, cost + "_base", row.costBase});
            vnl::CallArgs(f, vnl_fn_struct_set, {node, cost + "_inc", row.costInc});
            vnl::CallArgs(f, vnl_fn_struct_set, {node, cost, row.costBase + row.costInc * row.level});
        }
        vnl::SetElement(f, vnl_var_nodes, int32_t(i), node);
    }
    if (list.empty()) vnl::Set(f, vnl_var_nodes, nodes);
    vnl::Set(f, vnl_var_num_nodes, numNodes >= 0 ? numNodes : int32_t(list.size()));
    vnl::Set(f, vnl_var_lines_dirty, false);
    vnl::Set(f, vnl_var_unlock_calls, 0);
    vnl::Set(f, vnl_var_find_node_by_id, vnl::Method(f, FindNodeById));
    vnl::Set(f, vnl_var_recalc_cost, vnl::Method(f, RecalcCost));
    vnl::Set(f, vnl_var_recalculate_all_unlocks, vnl::Method(f, RecalculateAllUnlocks));
    return instance;
}

// The instance behind the stand-in's value.
inline CInstance* Self(const vnl::Value& instance) { return Instance_FindById(instance.Int()); }

}  // namespace skill_tree_stand_in
