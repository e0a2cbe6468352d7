// Fuzz target for a debug-view section's Paste: the clipboard text is
// parsed by json-c and each member applied to the section's controls whose
// references carry its name, writing the values into the global object's
// variables, an array element and a member reached through a parent
// reference; the values are then copied back out as JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/imgui/debug_ref.h"
#include "runner/imgui/debug_views.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"
#include "tests/support/script_runtime.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}
void DropPrint(const char*) {}

DbgRef* GlobalRef(ZQObjectBase* global, const char* name, int32_t index, const char* label) {
    return DbgRef_At(DbgRef_Add(nullptr, nullptr, global, Variable_FindOrAddName(name), index, label));
}

template <typename Control>
void Add(DBGSection* section, DbgRef* ref) {
    auto* control = new Control();
    control->ref = ref;
    control->previous = section->lastControl;
    if (section->lastControl != nullptr) {
        section->lastControl->next = control;
    } else {
        section->firstControl = control;
    }
    section->lastControl = control;
}

// One section over the global object's variables, made once: references
// are never removed from their table.
DBGSection* MakeSection() {
    Log_SetSink(&DropLog, nullptr);
    Core_SetPrintHooks(DropPrint, DropPrint);
    Console_SetStdoutSink(DropPrint);
    ZQObjectBase* global = ScriptRuntime_Start();
    if (global == nullptr) return nullptr;
    auto* section = new DBGSection();
    Add<DBGSlider>(section, GlobalRef(global, "a", DBGREF_WHOLE, "a"));
    Add<DBGCheckBox>(section, GlobalRef(global, "b", DBGREF_WHOLE, "b"));
    Add<DBGTextInput>(section, GlobalRef(global, "t", DBGREF_WHOLE, "t"));
    Add<DBGColour>(section, GlobalRef(global, "arr", 1, "arr@1"));
    DbgRef* parent = GlobalRef(global, "s", DBGREF_WHOLE, "s");
    DbgRef* member = DbgRef_At(DbgRef_Add(parent, nullptr, nullptr, Variable_FindOrAddName("hp"), DBGREF_WHOLE, "s@hp"));
    Add<DBGSliderInt>(section, member);
    Add<DBGDropDown>(section, DbgRef_At(DbgRef_Add(parent, nullptr, nullptr, -1, 2, "s@2")));
    return section;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DBGSection* const section = MakeSection();
    if (section == nullptr || size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    g_VMErrorState.suppressed = size % 2 == 0;
    try {
        section->ApplyJson(text.c_str());
    } catch (const ScriptException&) {
    }
    try {
        section->SaveJson();
    } catch (const ScriptException&) {
    }
    g_VMErrorState.suppressed = false;
    g_VMErrorState.pending = false;
    GC_CollectAll();
    return 0;
}
