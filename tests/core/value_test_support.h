// Shared fixture of the value, string and array tests: captures raised
// runtime errors and dropped-reference hints, resets the array switches and,
// after each test, has the collector free every array owner (nothing roots
// the values a test holds).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"

class ValueTest : public ::testing::Test {
protected:
    static inline std::vector<std::string> errors;
    static inline std::vector<const void*> dropped;

    void SetUp() override {
        errors.clear();
        dropped.clear();
        Core_SetRaiseErrorHook([](const char* message) { errors.emplace_back(message); });
        GC_SetDroppedReferenceHook([](const void* object) { dropped.push_back(object); });
        Array_CopyOnWrite = true;
        Array_CurrentOwnerToken = 0;
        Array_PendingWriteOwner = nullptr;
        Array_VariableOwner = nullptr;
        ArrayIndexError = {};
        // An accessor made by an earlier test in the process put in the
        // property dispatch, which would read these tests' stand-in objects
        // as script objects.
        Accessor_SetHooks(nullptr);
    }

    void TearDown() override {
        Accessor_SetHooks(nullptr);
        EXPECT_EQ(OwnerStack_Depth(), 0) << "unbalanced OwnerStack";
        OwnerStack_Pop(OwnerStack_Depth());
        GC_CollectAll();
        Core_SetRaiseErrorHook(nullptr);
        GC_SetDroppedReferenceHook(nullptr);
    }

public:
    static RValue Real(double x) {
        RValue v{};
        RValue_InitReal(&v, x);
        return v;
    }
    static RValue Undefined() {
        RValue v{};
        RValue_InitUndefined(&v);
        return v;
    }
    static RValue String(const char* text) {
        RValue v{};
        RValue_InitUndefined(&v);
        Value_SetString(&v, text);
        return v;
    }
    static RValue NewArray() {
        RValue v{};
        v.kind = VALUE_ARRAY;
        v.arr = ValueArray_Create();
        return v;
    }
};
