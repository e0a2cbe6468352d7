// Fixture of the variable-access and built-in variable tests: the runtime
// of VMTest with a global object that has variable storage, a small fake
// world of object types and instances reached through the instance-place
// hooks, a registry with two instance variables (x settable, id read-only)
// and the runtime's global variables.
#pragma once

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/core/value_convert.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/instance_places.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/variable_global.h"
#include "tests/vm/vm_test_support.h"

// Object types and the instance lists as the objects area would keep them.
struct FakeWorld {
    std::vector<CInstance*> active;
    std::vector<CInstance*> changed;
    std::vector<CInstance*> queue;
    std::map<int32_t, std::vector<CInstance*>> objectLists;
    std::map<int32_t, int32_t> parent;
    std::map<int32_t, std::string> names;
    std::set<int32_t> managed;
    std::vector<CInstance*> owned;
};

inline FakeWorld g_world;

class VariableTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        g_world = FakeWorld{};
        // Sized for the game's globals: reads and writes of globals need storage.
        global->capacityHint = 64;
        // Only the counts: the member names the global object already uses stay.
        Code_Variable_SetCounts(3, 32);
        static const BuiltinVariableRegistrars registrars = {.instance = RegisterInstanceVariables};
        Variable_BuiltIn_SetRegistrars(&registrars);
        Variable_BuiltIn_Init();
        Variable_Global_Init();
        static const InstancePlaceHooks hooks = {
            .forEachActive = [](WithVisitor visit,
                                void* user) { Walk(g_world.active, visit, user); },
            .forEachOfObject =
                [](int32_t objectIndex, WithVisitor visit, void* user) {
                    Walk(g_world.objectLists[objectIndex], visit, user);
                },
            .forEachChanged = [](WithVisitor visit,
                                 void* user) { Walk(g_world.changed, visit, user); },
            .forEachDeactivating = [](WithVisitor visit,
                                      void* user) { Walk(g_world.queue, visit, user); },
            .objectIsA = IsA,
            .objectExists =
                [](int32_t objectIndex) { return g_world.names.count(objectIndex) != 0; },
            .objectName = [](int32_t objectIndex) -> const char* {
                auto found = g_world.names.find(objectIndex);
                return found == g_world.names.end() ? nullptr : found->second.c_str();
            },
            .objectManaged =
                [](int32_t objectIndex) { return g_world.managed.count(objectIndex) != 0; },
        };
        InstancePlaces_SetHooks(&hooks);
    }

    void TearDown() override {
        InstanceIds_Clear();
        for (CInstance* instance : g_world.owned) delete instance;
        g_world = FakeWorld{};
        InstancePlaces_SetHooks(nullptr);
        RuntimeVariables_SetHooks(nullptr);
        Variable_BuiltIn_Free();
        Variable_BuiltIn_SetRegistrars(nullptr);
        g_RollbackState = RollbackState{};
        Room_Current = nullptr;
        VMTest::TearDown();
    }

    // An object type with a name and an optional parent.
    static void AddObject(int32_t index, const char* name, int32_t parentIndex = -1) {
        g_world.names[index] = name;
        if (parentIndex >= 0) g_world.parent[index] = parentIndex;
    }

    // An instance entered in the id table and, unless told otherwise, in the
    // active list and the lists of its object and every ancestor.
    static CInstance* AddInstance(int32_t id, int32_t objectIndex, bool listed = true) {
        auto* instance = new CInstance(0, 0, id, objectIndex, false);
        g_world.owned.push_back(instance);
        InstanceIds_Add(instance);
        if (!listed) return instance;
        g_world.active.push_back(instance);
        for (int32_t index = objectIndex; index >= 0;) {
            g_world.objectLists[index].push_back(instance);
            auto up = g_world.parent.find(index);
            index = up == g_world.parent.end() ? -1 : up->second;
        }
        return instance;
    }

    static int32_t Slot(const char* name) { return Variable_FindOrAddName(name); }

    static void SetReal(ZQObjectBase* object, const char* name, double value) {
        RValue number = RValue_MakeReal(value);
        object->AddRValue(Slot(name), &number, 0);
    }

    // A real read back from a member (NaN when it is not a number).
    static double Member(ZQObjectBase* object, const char* name) {
        RValue* cell = object->FindMember(Slot(name));
        if (!cell || RValue_Kind(cell) != VALUE_REAL) return std::nan("");
        return cell->real;
    }

    static RValue Undefined() {
        RValue value{};
        RValue_InitUndefined(&value);
        return value;
    }

private:
    static void Walk(const std::vector<CInstance*>& list, WithVisitor visit, void* user) {
        for (CInstance* instance : list) {
            if (!visit(instance, user)) return;
        }
    }

    static bool IsA(int32_t objectIndex, int32_t ancestorIndex) {
        for (int32_t index = objectIndex; index >= 0;) {
            if (index == ancestorIndex) return true;
            auto up = g_world.parent.find(index);
            index = up == g_world.parent.end() ? -1 : up->second;
        }
        return false;
    }

    static bool GetX(ZQObjectBase* self, int32_t, RValue* result) {
        RValue_AssignReal(result, static_cast<CInstance*>(self)->x);
        return true;
    }
    static bool SetX(ZQObjectBase* self, int32_t, const RValue* value) {
        static_cast<CInstance*>(self)->x = float(RValue_ToReal(value));
        return true;
    }
    static bool GetId(ZQObjectBase* self, int32_t, RValue* result) {
        RValue_AssignReal(result, static_cast<CInstance*>(self)->id);
        return true;
    }
    static void RegisterInstanceVariables() {
        Variable_BuiltIn_Add("x", GetX, SetX);
        Variable_BuiltIn_Add("id", GetId, nullptr);
    }
};
