// Fixture of the struct, variable and clone built-in tests: the variable
// fixture's world of object types, instances and built-in variables, the
// script-object hooks, and the struct and variable group registered, with
// helpers that call a built-in by name as compiled code does.
#pragma once

#include <string>
#include <vector>

#include "runner/core/object_kinds.h"
#include "runner/vm/builtins_struct.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "tests/vm/variable_test_support.h"

class StructBuiltinsTest : public VariableTest {
protected:
    void SetUp() override {
        VariableTest::SetUp();
        ScriptObject_InstallValueHooks();
        Builtins_Struct_Register();
    }

    void TearDown() override {
        Object_ForgetPrototypes();
        VariableTest::TearDown();
    }

    // Calls a built-in by name with self and other, as compiled code does.
    // The arguments are the call's own: they are released afterwards, also
    // when the call raises (pass counted copies of values kept elsewhere).
    static RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr,
                       CInstance* other = nullptr) {
        struct Release {
            std::vector<RValue>& values;
            ~Release() {
                for (RValue& value : values) RValue_Free(&value);
            }
        } release{args};
        return CallBuiltinByName(name, args, self, other);
    }

    // A counted copy of a value, for passing a kept value to Call.
    static RValue Copy(const RValue& value) {
        RValue copy{};
        RValue_CopyConstruct(&copy, &value);
        return copy;
    }

    // A new plain struct kept alive by a global member.
    RValue NewStruct(const char* keepName) {
        RValue value{};
        Value_NewScriptStruct(&value);
        global->AddRValueByName(keepName, &value, 0);
        return value;
    }

    // A method value over a built-in, bound to bound (null: unbound).
    static RValue NewMethod(BuiltinFunction function, ZQObjectBase* bound) {
        auto* method = new CScriptRef();
        method->builtin = function;
        if (bound) {
            RValue_InitObject(&method->boundSelf, bound);
            GC_WriteBarrier(method, bound);
        }
        RValue value{};
        RValue_InitObject(&value, method);
        return value;
    }

    static RValue Str(const char* text) {
        RValue value{};
        Value_InitString(&value, text);
        return value;
    }

    static RValue Real(double number) { return RValue_MakeReal(number); }

    static RValue ObjectValue(ZQObjectBase* object) {
        RValue value{};
        RValue_InitObject(&value, object);
        return value;
    }

    // The object a struct member holds (null when it holds none).
    static ZQObjectBase* MemberObject(ZQObjectBase* object, const char* name) {
        RValue* cell = object->FindMember(Slot(name));
        return cell && RValue_Kind(cell) == VALUE_OBJECT ? cell->obj : nullptr;
    }

    // The struct a method value is bound to.
    static ZQObjectBase* BoundTo(ZQObjectBase* method) {
        auto* ref = static_cast<CScriptRef*>(method);
        return RValue_Kind(&ref->boundSelf) == VALUE_OBJECT ? ref->boundSelf.obj : nullptr;
    }
};
