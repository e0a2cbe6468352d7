// Shared fixture of the conversion, operator and argument-reader tests: value
// makers for every kind, stand-in script objects behind the value hooks, and
// capture of raised errors and debug-console text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/string_parse.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/core/value_ops.h"
#include "tests/core/value_test_support.h"

// A stand-in script object: the hooks read its kind, id, text and binding.
struct FakeObject {
    int32_t kind = OBJECT_KIND_STRUCT;
    int32_t id = 0;
    const char* toString = nullptr;  // null: no callable toString member
    FakeObject* boundSelf = nullptr;
    double functionIndex = -1;
    int32_t calls = 0;
};

// Script objects made by this fixture are FakeObject instances behind a cast pointer. Nothing may
// read such a pointer as a real ZQObjectBase; its data is reached through the hooks or by casting
// back here.
inline FakeObject* Fake(ZQObjectBase* object) {
    return reinterpret_cast<FakeObject*>(object);
}
inline ZQObjectBase* AsObject(FakeObject* fake) {
    return reinterpret_cast<ZQObjectBase*>(fake);
}

// Thrown by the raising hook of tests that check unwinding.
struct RaisedError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The hook lambdas capture nothing, so what they record has to live in static members. Those
// outlast a single test, which is why SetUp clears them.
class ValueOpsTest : public ValueTest {
protected:
    static inline std::string debugText;
    // A deque keeps its elements in place when one is added at the end, so method pointers already
    // handed out in values stay valid until the next clear.
    static inline std::deque<FakeObject> madeMethods;
    // Self and other of the last method call through the hooks.
    static inline ZQObjectBase* calledSelf = nullptr;
    static inline ZQObjectBase* calledOther = nullptr;

    void SetUp() override {
        ValueTest::SetUp();
        debugText.clear();
        madeMethods.clear();
        calledSelf = calledOther = nullptr;
        Core_SetPrintHooks(nullptr, [](const char* text) { debugText += text; });
        Math_Epsilon = 0.00001;
        String_StrictNumberParsing = false;
        ValueHooks hooks{};
        hooks.objectKind = [](const ZQObjectBase* object) {
            return reinterpret_cast<const FakeObject*>(object)->kind;
        };
        hooks.instanceId = [](const ZQObjectBase* object) {
            return reinterpret_cast<const FakeObject*>(object)->id;
        };
        // False means there is no callable toString, and result is left untouched. Otherwise
        // result is made a valid undefined value before Value_SetString writes to it.
        hooks.callToString = [](ZQObjectBase* object, RValue* result) {
            const char* text = Fake(object)->toString;
            if (text == nullptr) return false;
            RValue_InitUndefined(result);
            Value_SetString(result, text);
            return true;
        };
        hooks.currentFunctionName = [] { return "test_fn"; };
        // Index 5 has the literal name "<undefined>", which is distinct from the null returned for
        // an unknown asset.
        hooks.assetName = [](int32_t index, int32_t kind) -> const char* {
            if (kind == 1 && index == 4) return "spr_player";
            if (kind == 1 && index == 5) return "<undefined>";
            return nullptr;
        };
        // Numbers 0 to 9 name built-ins; 100000 names a script.
        hooks.isCallable = [](const RValue* value) {
            // A reference is judged by its index, other kinds by their number. The range test lets
            // fractions such as 3.5 through, and NaN fails it.
            double n =
                RValue_Kind(value) == VALUE_REF ? RValue_RefIndex(value) : RValue_ToReal(value);
            return (n >= 0 && n <= 9) || n == 100000;
        };
        hooks.methodBuiltin = [](RValue* result, ZQObjectBase*, ZQObjectBase*, int32_t argc,
                                 RValue* args) {
            FakeObject& method = madeMethods.emplace_back();
            method.kind = OBJECT_KIND_METHOD;
            // argc is checked before args is read. Other argument shapes record -2, which differs
            // from the default of -1. The raw real field is read, so the index must be stored as a
            // real.
            method.functionIndex =
                argc == 2 && RValue_Kind(&args[0]) == VALUE_UNDEFINED ? args[1].real : -2;
            RValue_InitObject(result, AsObject(&method));
        };
        hooks.methodBoundSelf = [](ZQObjectBase* method) {
            return AsObject(Fake(method)->boundSelf);
        };
        hooks.callMethodObject = [](ZQObjectBase* self, ZQObjectBase* other, RValue* result,
                                    ZQObjectBase* method, int32_t argc, RValue*) {
            // Counts the call and keeps its targets for the test to inspect. The result is argc,
            // which shows how many arguments arrived.
            ++Fake(method)->calls;
            calledSelf = self;
            calledOther = other;
            RValue_InitInt32(result, argc);
            return 0;
        };
        Value_SetHooks(&hooks);
    }

    void TearDown() override {
        // Undoes this class's setup before the base class tears down, so neither the lambdas nor
        // changed settings carry over into a later test.
        Value_SetHooks(nullptr);
        Core_SetPrintHooks(nullptr, nullptr);
        String_StrictNumberParsing = false;
        Math_Epsilon = 0.00001;
        Nursery_Reset();
        ValueTest::TearDown();
    }

    // Raised errors are thrown instead of collected, as the script runtime does.
    static void ThrowOnRaise() {
        Core_SetRaiseErrorHook([](const char* message) { throw RaisedError(message); });
    }

    // The raised messages joined by "|" (empty when none), then cleared.
    static std::string TakeErrors() {
        std::string joined;
        for (const std::string& e : errors) joined += (joined.empty() ? "" : "|") + e;
        errors.clear();
        return joined;
    }

public:
    // Like the other makers here, this starts from a zeroed RValue, so payload bits that the
    // initialiser leaves alone can't upset a 64-bit comparison.
    static RValue Int32(int32_t n) {
        RValue v{};
        RValue_InitInt32(&v, n);
        return v;
    }
    static RValue Int64(int64_t n) {
        RValue v{};
        RValue_InitInt64(&v, n);
        return v;
    }
    static RValue Bool(bool b) {
        RValue v{};
        RValue_InitBool(&v, b);
        return v;
    }
    static RValue Ptr(void* p) {
        RValue v{};
        v.ptr = p;
        v.kind = VALUE_PTR;
        return v;
    }
    static RValue Ref(uint32_t type, int32_t index) {
        RValue v{};
        // The cast keeps the 32 bits of a negative index, so -1 is passed as 0xFFFFFFFF.
        v.v64 = RValue_MakeRef(type, static_cast<uint32_t>(index));
        v.kind = VALUE_REF;
        return v;
    }
    static RValue Unset() {
        RValue v{};
        RValue_InitUnset(&v);
        return v;
    }
    static RValue Struct(FakeObject* object) {
        RValue v{};
        RValue_InitObject(&v, AsObject(object));
        return v;
    }
    // The payload stays zero, so OfKind(VALUE_ARRAY) is an array value with a null array.
    static RValue OfKind(uint32_t kind) {
        RValue v{};
        v.kind = kind;
        return v;
    }
    static RValue NullString() {
        RValue v{};
        v.kind = VALUE_STRING;
        return v;
    }
    // The value's text as RValue_AppendText renders it.
    static std::string TextOf(const RValue* value) {
        // The destructor frees the text on each way out, also if RValue_AppendText throws. The
        // returned std::string is built before it runs and holds its own copy.
        struct Buffer {
            char* start = nullptr;
            ~Buffer() { VN_FREE(start); }
        } buffer;
        char* position = nullptr;
        int32_t capacity = 0;
        RValue_AppendText(&position, &buffer.start, &capacity, value);
        return buffer.start != nullptr ? buffer.start : "";
    }
    static std::string StringOf(const RValue* value) {
        // Another kind or a null string also gives "", so an empty result does not prove an empty
        // string; check the kind where that matters.
        if (RValue_Kind(value) != VALUE_STRING || value->str == nullptr ||
            value->str->text == nullptr)
            return "";
        return value->str->text;
    }
};
