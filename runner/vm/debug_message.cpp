// show_debug_message's printing onto the debug console.
#include "runner/vm/debug_message.h"

#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/debug/debug_link.h"
#include "runner/vm/console.h"

namespace {

constexpr size_t kWholeLine = 1024;
constexpr int kPiece = 1023;

void PrintText(const char* text) {
    size_t length = std::strlen(text);
    if (length <= kWholeLine) {
        g_pDebugConsole->Output("%s\n", text);
        return;
    }
    // The console takes a bounded text per call, so a long message is cut.
    while (length > kWholeLine) {
        g_pDebugConsole->Output("%.*s", kPiece, text);
        text += kPiece;
        length -= kPiece;
    }
    g_pDebugConsole->Output("%s\n", text);
}

// Printed, then the whole text queued for the debugger.
void PrintAndQueue(const char* text) {
    PrintText(text);
    if (!Debug_EventsDisabled()) Debug_AddEventMessage(DEBUG_EVENT_SCRIPT, "%s", text);
}

}  // namespace

void DebugMessage_Print(const RValue* value) {
    if (RValue_Kind(value) == VALUE_STRING) {
        PrintAndQueue(RValue_GetStringOrEmpty(value));
        return;
    }
    char* start = nullptr;
    char* position = nullptr;
    int32_t capacity = 0;
    RValue_AppendText(&position, &start, &capacity, value);
    PrintAndQueue(start ? start : "");
    MemoryManager_Free(start);
}
