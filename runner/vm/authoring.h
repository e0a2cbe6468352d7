// Game code authoring: what a native script function, object event, method
// or constructor of the game uses so that it reads like the script it
// stands for. A frame guard links the call frame and keeps self, other and
// the line; typed helpers read and write variables by slot id, call
// built-ins, scripts and methods, make structs and arrays, run `with` and
// try blocks, each through the runtime's own operation. Main thread only.
//
//   VNL_VAR(hp);
//   VNL_FUNC(vnl_Script_heal);
//   void vnl_Object_oBug_Step_0(CInstance* self, CInstance* other) {
//       vnl::Frame f("vnl_Object_oBug_Step_0", self, other);
//       f.Line(3);
//       vnl::Set(f, vnl_var_hp, vnl::Call(f, vnl_fn_vnl_Script_heal, vnl::Get(f, vnl_var_hp)));
//   }
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "runner/core/instance.h"
#include "runner/vm/argument_list.h"
#include "runner/vm/authoring_links.h"
#include "runner/vm/authoring_manifest.h"
#include "runner/vm/authoring_value.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/script_object.h"
#include "runner/vm/script_frame.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vnl_exception.h"

namespace vnl {

// Links the function's call frame for the scope (unlinked on every exit,
// also when an error passes through) and carries self and other, which a
// `with` body changes.
class Frame {
public:
    Frame(const char* name, CInstance* self, CInstance* other, int32_t line = 0)
        : self(self), other(other) {
        ScriptFrame_Push(&frame_, name, line);
    }
    ~Frame() { ScriptFrame_Pop(&frame_); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // The source line being run (counted from 0), for error reports.
    void Line(int32_t line) { frame_.line = line; }
    int32_t CurrentLine() const { return frame_.line; }
    // self as a script object (an instance, a struct or the global object).
    ZQObjectBase* SelfObject() const { return reinterpret_cast<ZQObjectBase*>(self); }

    CInstance* self;
    CInstance* other;

private:
    ScriptFrame frame_{};
};

// The frame of a function with the script convention: also the result,
// set to undefined on entry as callees do, and the arguments, which the
// argument built-in variables read and write for the scope however it is
// reached (by id, by a call from another script, as a method or constructor).
class ScriptScope : public Frame {
public:
    ScriptScope(const char* name, CInstance* self, CInstance* other, RValue* result, int32_t argc,
                RValue** argv)
        : Frame(name, self, other),
          result_(result),
          argc_(argc),
          argv_(argv),
          arguments_(argc > 0 ? argv : nullptr, argc > 0 ? argc : 0) {
        RValue_InitUndefined(result_);
    }
    int32_t ArgCount() const { return argc_; }
    // A copy of argument i; undefined past the ones given.
    Value Arg(int32_t i) const { return i >= 0 && i < argc_ ? Value::Copy(argv_[i]) : Value(); }
    // Stores the script's result and answers the result pointer to return.
    RValue* Return(const Value& value) {
        RValue_Assign(result_, value.Raw());
        return result_;
    }
    RValue* Return() { return result_; }

private:
    RValue* result_;
    int32_t argc_;
    RValue** argv_;
    ArgumentListScope arguments_;
};

// Variables of self: instance built-ins and members by slot id (global
// built-ins by index).
Value Get(Frame& frame, const LinkRecord& variable);
void Set(Frame& frame, const LinkRecord& variable, const Value& value);
// Element i of an array variable of self; the write makes and grows the array.
Value GetElement(Frame& frame, const LinkRecord& variable, int32_t index);
void SetElement(Frame& frame, const LinkRecord& variable, int32_t index, const Value& value);
// Global variables.
Value GetGlobal(const LinkRecord& variable);
void SetGlobal(const LinkRecord& variable, const Value& value);
// Variables through a target value: self (-1), other (-2), all, noone,
// global, an object index, an instance id, a struct or instance value.
Value GetOn(Frame& frame, const Value& target, const LinkRecord& variable);
void SetOn(Frame& frame, const Value& target, const LinkRecord& variable, const Value& value);

// Calls by link record: a built-in by registry index, anything else
// (scripts, extension functions) as a callable id.
Value CallArgs(Frame& frame, const LinkRecord& function, std::initializer_list<Value> args);
template <typename... Args>
Value Call(Frame& frame, const LinkRecord& function, Args&&... args) {
    return CallArgs(frame, function, {Value(std::forward<Args>(args))...});
}
// Calls a method or function value.
Value CallMethodArgs(Frame& frame, const Value& method, std::initializer_list<Value> args);
template <typename... Args>
Value CallMethod(Frame& frame, const Value& method, Args&&... args) {
    return CallMethodArgs(frame, method, {Value(std::forward<Args>(args))...});
}
// A method over a compiled function, bound to self (unbound with bind false).
Value Method(Frame& frame, ScriptFunction function, bool bind = true);

// `new`: runs the constructor (its own link record from the manifest) on a
// new struct and answers the struct.
Value NewArgs(Frame& frame, const LinkRecord& constructor, std::initializer_list<Value> args);
template <typename... Args>
Value New(Frame& frame, const LinkRecord& constructor, Args&&... args) {
    return NewArgs(frame, constructor, {Value(std::forward<Args>(args))...});
}
// A constructor's prologue: self (the new struct) takes the constructor's
// static struct as prototype; raises when called without `new`.
void ConstructorEnter(Frame& frame, const LinkRecord& constructor);
// The static struct of a script (its own link record), or undefined.
Value StaticStruct(const LinkRecord& script);

// A new empty struct, and a new array of the values.
Value Struct();
Value Array(Frame& frame, std::initializer_list<Value> elements);
// Element i of an array value (errors raised as compiled reads raise them).
Value Index(const Value& array, int32_t index);
// Member of a struct or instance value by slot id, and its write.
Value Member(const Value& object, const LinkRecord& variable);
void SetMember(const Value& object, const LinkRecord& variable, const Value& value);
// True when the struct or instance holds the variable itself (not unset);
// a `static` declaration initialises its member only when this is false.
bool HasMember(const Value& object, const LinkRecord& variable);

// `with (target) body`: runs body once per instance the target names, with
// frame.self the instance and frame.other the outer self; self and other are
// restored afterwards, also when body raises.
template <typename Body>
void With(Frame& frame, const Value& target, Body&& body) {
    WithIterator iterator{};
    if (VM_WithBegin(&iterator, &frame.self, &frame.other, target.Raw()) <= 0) {
        VM_WithEnd(&iterator, &frame.self, &frame.other);
        return;
    }
    try {
        do {
            body();
        } while (VM_WithNext(&iterator, &frame.self));
    } catch (...) {
        frame.self = iterator.savedSelf;
        frame.other = iterator.savedOther;
        WithIterator_Free(&iterator);
        throw;
    }
    VM_WithEnd(&iterator, &frame.self, &frame.other);
}

// Ends the handling of a caught exception (the catch block's epilogue).
void FinishCatch();

// `throw value`: the value travels to the nearest Try as it is; with no Try
// around it the runtime reports it as an unhandled exception.
void Throw(const Value& value);

// The native try block around a Try's body, for the runtime's dispatch.
class NativeTryScope {
public:
    NativeTryScope() { Exception_EnterNativeTry(); }
    ~NativeTryScope() { Exception_LeaveNativeTry(); }
    NativeTryScope(const NativeTryScope&) = delete;
    NativeTryScope& operator=(const NativeTryScope&) = delete;
};

// `try body catch (e) handler`: a runtime error raised in body is handed to
// handler as the exception struct, a thrown value as that value; frames
// linked inside body are unlinked.
template <typename Body, typename Handler>
void Try(Body&& body, Handler&& handler) {
    Value error;
    bool caught = false;
    try {
        NativeTryScope scope;
        body();
    } catch (const ScriptException& thrown) {
        error = Value::Copy(thrown.Value());
        caught = true;
    }
    if (!caught) return;
    FinishCatch();
    handler(error);
}

}  // namespace vnl

// Makes the game's descriptor from its script table (from the manifest) and
// every link record registered so far: global variable links first, then the
// other variable links, each group sorted by name so that slot ids do not
// depend on the order files were linked in; the function links likewise.
// Record n's own link gets id 100000 + n. The descriptor lives until the
// next call. Main thread, before the first link pass.
GameDescriptor* GameDescriptor_Init(ScriptTableRecord* table, int32_t count);
