// The debugger's step (6), breakpoints (9) and watches (10) over the
// interpreter's step state, breakpoint table and expression runs.
#include <cstdint>
#include <string>

#include "runner/app/debug_commands.h"
#include "runner/app/debug_request.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/debug/debug_link.h"
#include "runner/gamedata/debug_info.h"
#include "runner/net/debug_encodings.h"
#include "runner/vm/code.h"
#include "runner/vm/source_lines.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_watch.h"

namespace {

// The smallest breakpoint entry: location, set word and an empty condition.
constexpr int32_t kBreakpointEntryBytes = 16;
// The smallest watch: id, empty text, empty code and four empty link lists.
constexpr int32_t kWatchBytes = 28;

// True when address starts an instruction in the byte code of a live code
// entry: the only places the peer may have a word written to.
bool IsByteCodeInstruction(uintptr_t address) {
    for (const CCode* code = Code_ListHead(); code; code = code->next) {
        const VMBuffer* buffer = code->byteCode;
        if (!buffer || !buffer->bytes) continue;
        const auto start = reinterpret_cast<uintptr_t>(buffer->bytes);
        if (address < start || address - start >= uintptr_t(buffer->size)) continue;
        if (VMBuffer_StartsInstruction(buffer, int64_t(address - start))) return true;
    }
    return false;
}

}  // namespace

void Debug_Step(IBuffer* request) {
    DebugRequest in(request);
    int32_t mode = DEBUG_STEP_NONE;
    if (!in.S32(&mode)) return;
    DebugStepState& step = Debug_Link().step;
    if (const VMContext* frame = g_VMState.current) {
        step.line = DebugInfo_LineNumber(DebugInfo_FindEntry(frame->lineTable, frame->pc), frame->source, nullptr);
        step.code = frame->code;
        step.self = frame->self;
        step.depth = frame->callDepth;
    } else {
        step.line = -1;
        step.code = nullptr;
        step.self = nullptr;
        step.depth = 0;
    }
    // Resuming through Debug_SetPaused would forget the position just taken.
    Debug_Link().paused = false;
    step.mode = mode;
}

void Debug_SetBreakpoints(IBuffer* request) {
    DebugRequest in(request);
    const uint32_t count = in.CountU32(kBreakpointEntryBytes);
    Debug_Link().breakpointsReceived = true;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t location = 0;
        uint32_t set = 0;
        std::string condition;
        if (!in.U64(&location) || !in.U32(&set) || !in.Block(&condition)) return;
        const auto address = uintptr_t(location);
        if (set == 0) {
            Breakpoint_Remove(reinterpret_cast<const void*>(address));
        } else if (IsByteCodeInstruction(address)) {
            Breakpoint_Add(reinterpret_cast<void*>(address), reinterpret_cast<const uint8_t*>(condition.data()),
                           int32_t(condition.size()));
        }
    }
}

void Debug_EvaluateWatches(IBuffer* reply, IBuffer* request) {
    DebugRequest in(request);
    const uint32_t count = in.CountU32(kWatchBytes);
    Debug_WriteU32(reply, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        in.U32(&id);
        VMWatchCode code;
        size_t used = 0;
        VMWatch_Read(in.Here(), size_t(in.Left()), &used, &code);
        in.Advance(int64_t(used));
        RValue result{};
        RValue_InitUnset(&result);
        if (!VM_EvaluateWatch(code, &result)) {
            Value_SetString(&result, "Unable to evaluate");
        }
        Debug_WriteU32(reply, id);
        Debug_WriteValue(&result, reply);
        RValue_Free(&result);
    }
}
