// Fixture of the 3D family tests: the null device of the drawing tests with
// the family's rows registered, runtime errors captured instead of raised,
// and helpers to call a built-in by name and read arrays back.
#pragma once

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/value_array.h"
#include "runner/gfx/builtins_3d.h"
#include "runner/gfx/light_table.h"
#include "runner/vm/function_registry.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/support/call_registered.h"

class Builtins3DTest : public NullDeviceTest {
protected:
    static inline std::vector<std::string> errors;
    // Member slots of struct members by name.
    static inline std::unordered_map<std::string, int32_t> names;
    static int32_t FindOrAddName(const char* name) {
        const auto found = names.find(name);
        if (found != names.end()) return found->second;
        const auto slot = int32_t(100000 + names.size());
        names.emplace(name, slot);
        return slot;
    }
    static int32_t FindName(const char* name) {
        const auto found = names.find(name);
        return found != names.end() ? found->second : -1;
    }

    void SetUp() override {
        NullDeviceTest::SetUp();
        Light_Reset();
        Function_FreeAll();
        for (auto rows : {Builtins_MatrixRows(), Builtins_GpuRows(), Builtins_LightRows(), Builtins_FlushRows()}) {
            for (const BuiltinRow& row : rows) Function_Add(row.name, row.function, row.argc);
        }
        errors.clear();
        static const ObjectNameHooks hooks{FindOrAddName, FindName, FindName, nullptr};
        Object_SetNameHooks(&hooks);
        Core_SetRaiseErrorHook([](const char* message) { errors.emplace_back(message); });
    }
    void TearDown() override {
        Core_SetRaiseErrorHook(nullptr);
        GC_CollectAll();
        Function_FreeAll();
        NullDeviceTest::TearDown();
    }

    static RValue Real(double x) { return RValue_MakeReal(x); }
    static RValue Undefined() {
        RValue v{};
        RValue_InitUndefined(&v);
        return v;
    }
    // A new array of the reals (kept alive by the collector's roots only
    // while the test holds it; freed by GC_CollectAll at tear-down).
    static RValue Array(std::initializer_list<double> reals) {
        std::vector<double> values(reals);
        RValue v{};
        Array_FromReals(&v, values.data(), int32_t(values.size()));
        return v;
    }
    static RValue Zeros(int count) { return ArrayOf(count, 0.0); }
    static RValue ArrayOf(int count, double value) {
        std::vector<double> values(size_t(count), value);
        RValue v{};
        Array_FromReals(&v, values.data(), count);
        return v;
    }

    static RValue Call(const char* name, std::vector<RValue> args = {}) { return CallRegistered(name, args); }

    static std::vector<double> Reals(const RValue& array) {
        std::vector<double> out;
        for (int32_t i = 0; i < Array_Length(&array); ++i) out.push_back(Array_GetElement(&array, i)->real);
        return out;
    }
    static std::string LastError() { return errors.empty() ? std::string() : errors.back(); }
};
