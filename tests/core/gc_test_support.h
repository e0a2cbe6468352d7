// Shared fixture of the script-object and collector tests: a small name table
// in place of the variable-name tables, a global object in the oldest
// generation holding the object container, and a collector left clean after
// each test (roots dropped, everything collected, records reset).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/global_object.h"
#include "runner/core/gc_thread.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/value_hooks.h"

class GCTest : public ::testing::Test {
protected:
    static inline std::unordered_map<std::string, int32_t> names;
    static inline std::vector<std::string> errors;

    static int32_t FindOrAddName(const char* name) {
        auto found = names.find(name);
        if (found != names.end()) return found->second;
        auto slot = static_cast<int32_t>(100000 + names.size());
        names.emplace(name, slot);
        return slot;
    }
    static int32_t FindName(const char* name) {
        auto found = names.find(name);
        return found != names.end() ? found->second : -1;
    }

    ZQObjectBase* global = nullptr;
    GCObjectContainer* container = nullptr;

    void SetUp() override {
        errors.clear();
        Core_SetRaiseErrorHook([](const char* message) { errors.emplace_back(message); });
        ObjectNameHooks hooks{FindOrAddName, FindName, FindName, nullptr};
        Object_SetNameHooks(&hooks);
        GC_SetRunnerHooks(nullptr);
        ResetSwitches();
        GC_CollectAll();

        // Made as start-up makes it: in the oldest generation.
        global = GC_CreateGlobalObject(0);
        container = GC_ObjectContainer();
    }

    void TearDown() override {
        GC_Shutdown();
        GC_CollectAll();
        GC_Reset();
        EXPECT_EQ(OwnerStack_Depth(), 0) << "unbalanced OwnerStack";
        OwnerStack_Pop(OwnerStack_Depth());
        Object_SetNameHooks(nullptr);
        GC_SetRunnerHooks(nullptr);
        Value_SetHooks(nullptr);
        Core_SetRaiseErrorHook(nullptr);
        ResetSwitches();
    }

    static void ResetSwitches() {
        GCCollector& gc = GC_State();
        gc.enabled = true;
        gc.collectRequested = false;
        gc.targetFrameTime = 100;
        gc.multithreaded = true;
        gc.allocationGeneration = 0;
        gc.disposeSlot = -1;
        gc.droppedHint = -1;
        gc.workQuotaAverage = 0;
        gc.previousUsedCount = -1;
    }

public:
    static int32_t Slot(const char* name) { return FindOrAddName(name); }

    // "prefix" followed by a number, as a member name.
    static std::string Numbered(const char* prefix, int number) {
        char text[64];
        std::snprintf(text, sizeof(text), "%s%d", prefix, number);
        return text;
    }

    static ZQObjectBase* NewStruct() {
        return ZQObjectBase_Alloc(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT);
    }

    // True while the object is registered (not freed or pooled).
    static bool Registered(const ZQObjectBase* object) {
        const GCSlotTable& slots = GC_Slots();
        return object->slot >= 0 && object->slot < slots.capacity && slots.objects[object->slot] == object;
    }

    // Number of registered objects.
    static int32_t LiveObjects() { return GC_Slots().usedCount; }

    // owner.name = target (struct value), with the write barrier.
    static void Link(ZQObjectBase* owner, const char* name, ZQObjectBase* target) {
        owner->AddObjectByName(name, target, 0);
    }

    // owner.name = undefined, reporting the dropped reference.
    static void Unlink(ZQObjectBase* owner, const char* name) {
        RValue undefined{};
        RValue_InitUndefined(&undefined);
        owner->AddRValueByName(name, &undefined, 0);
    }

    // owner.name = a new array value holding the given objects.
    static ValueArray* LinkArray(ZQObjectBase* owner, const char* name, std::vector<ZQObjectBase*> items) {
        RValue array{};
        array.kind = VALUE_ARRAY;
        array.arr = ValueArray_Create();
        OwnerStack_Push(owner);
        for (size_t i = 0; i < items.size(); ++i) {
            RValue item{};
            RValue_InitObject(&item, items[i]);
            Array_SetElement(&array, &item, nullptr, static_cast<int32_t>(i));
        }
        OwnerStack_Pop(1);
        owner->AddRValueByName(name, &array, 0);
        ValueArray* record = array.arr;
        RValue_Free(&array);
        return record;
    }
};
