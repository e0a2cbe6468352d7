// Fuzz target for the debug side file and its line tables: the input is a
// side file. What loads is asked, for the first code indices, for the line
// table and source text, and each table is searched at a few code offsets
// for the line number, file name and line text the source-line lookup gives.
#include <cstddef>
#include <cstdint>

#include "runner/gamedata/debug_info.h"
#include "runner/vm/console.h"
#include "runner/vm/source_lines.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_call.h"

namespace {

DummyConsole g_quiet;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_pDebugConsole = &g_quiet;
    g_pStartupConsole = &g_quiet;
    if (DebugInfo_LoadFromMemory(data, size)) {
        for (int32_t index = -1; index < 8; ++index) {
            DebugInfo_GetText(index);
            DebugInfo_GetInstanceText(index);
            const char* text = DebugInfo_GetScriptText(index);
            int32_t bytes = 0;
            const uint8_t* table = DebugInfo_GetLineTable(index, &bytes);
            if (!table) continue;
            VMBuffer lines(table, bytes, false);
            for (int32_t offset : {-4, 0, 4, 8, 64, 0x7FFFFFFF}) {
                const int32_t* pair = DebugInfo_FindEntry(&lines, offset);
                char* file = nullptr;
                DebugInfo_LineNumber(pair, text, &file);
                VM_FreeMemory(file);
                DebugInfo_LineText(pair, text);
            }
        }
    }
    DebugInfo_Free();
    return 0;
}
