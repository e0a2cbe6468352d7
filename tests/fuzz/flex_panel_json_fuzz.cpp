// Fuzz target for flex panel node structs given as JSON text: the input is
// parsed by json-c and applied to a fresh node as flexpanel_create_node
// applies JSON, building its styles, its children and their element
// containers (no game data is loaded, so element references are refused);
// the tree is then written back as a struct and deleted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/flex_panel_struct.h"
#include "runner/vm/console.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"
#include "tests/support/script_runtime.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}
void DropPrint(const char*) {}

bool StartRuntime() {
    Log_SetSink(&DropLog, nullptr);
    Core_SetPrintHooks(DropPrint, DropPrint);
    Console_SetStdoutSink(DropPrint);
    if (ScriptRuntime_Start() == nullptr) return false;
    FlexPanel_Init();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = StartRuntime();
    if (!started || size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Half the inputs raise their errors as script exceptions, half only
    // flag them, so that both ways of reading on are reached.
    g_VMErrorState.suppressed = size % 2 == 0;
    YGNodeRef node = FlexPanel_CreateNode(nullptr);
    try {
        FlexPanel_JsonToNode(node, text.c_str());
    } catch (const ScriptException&) {
    }
    RValue written;
    FlexPanel_NodeToStruct(node, &written);
    RValue_Free(&written);
    // Node ids are never used again: the table starts afresh for each
    // input, as it does for each run of a game.
    FlexPanel_DeleteNode(node, true);
    FlexPanel_Shutdown();
    FlexPanel_Init();
    g_VMErrorState.suppressed = false;
    g_VMErrorState.pending = false;
    GC_CollectAll();
    Object_ForgetPrototypes();
    return 0;
}
