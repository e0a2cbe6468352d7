// The value-layer entry points whose bodies need the script runtime (method
// values, code execution with an error result, the text of method values),
// and the installation of the runtime entry table that runner/core calls.
#pragma once

#include <cstdint>

#include "runner/core/object_kinds.h"
#include "runner/core/rvalue.h"

struct CCode;
struct CInstance;
struct ZQObjectBase;

// Makes raw storage a method value over the native function bound to self
// (null: unbound). Main thread.
void RValue_InitMethod(RValue* value, ScriptFunction function, ZQObjectBase* self);
// Runs the code entry with Code_Execute. When it fails (an error was raised
// while running, also one suppressed into the pending-error flag), result
// becomes the string "ERROR" and false is answered; the error's message goes
// to the debug console. Main thread.
bool Code_ExecuteWithErrorResult(CInstance* self, CInstance* other, CCode* code, RValue* result,
                                 int32_t argc);
// toString of the method prototype: "function", followed by a blank and the
// name of the method (self) when it has one.
void Method_DescribeAsText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Installs the runtime entry table of runner/core and the value layer's
// accessor dispatch. Called by VM_Init.
void VM_InstallRuntimeEntryHooks();
