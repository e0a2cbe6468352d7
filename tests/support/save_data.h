// A struct shaped like the game's save: a "globals" struct of reals, strings
// and bools in turn (global_0, global_1, ...) and a "skill_tree" array of
// {"id", "level"} structs. Needs the script runtime.
#pragma once

#include <string>

#include "runner/core/object.h"
#include "runner/core/value_array.h"
#include "runner/vm/script_object.h"

// A new save struct (the caller's reference) with the given counts.
inline RValue SaveShapedData(int32_t globals, int32_t skillNodes) {
    RValue values{};
    Value_NewScriptStruct(&values);
    for (int32_t i = 0; i < globals; ++i) {
        const std::string name = "global_" + std::to_string(i);
        switch (i % 3) {
            case 0: values.obj->AddRealByName(name.c_str(), i * 12.35, PROPERTY_ALL); break;
            case 1: values.obj->AddStringByName(name.c_str(), ("value/" + name).c_str(), PROPERTY_ALL); break;
            default: values.obj->AddBoolByName(name.c_str(), i % 2 == 0, PROPERTY_ALL); break;
        }
    }
    RValue tree{};
    Array_FromReals(&tree, nullptr, 0);
    for (int32_t i = 0; i < skillNodes; ++i) {
        RValue node{};
        Value_NewScriptStruct(&node);
        node.obj->AddStringByName("id", ("skill_" + std::to_string(i)).c_str(), PROPERTY_ALL);
        node.obj->AddRealByName("level", i % 5, PROPERTY_ALL);
        Array_SetElement(&tree, &node, nullptr, i);
        RValue_Free(&node);
    }
    RValue save{};
    Value_NewScriptStruct(&save);
    save.obj->AddRValueByName("globals", &values, PROPERTY_ALL);
    save.obj->AddRValueByName("skill_tree", &tree, PROPERTY_ALL);
    RValue_Free(&values);
    RValue_Free(&tree);
    return save;
}
