// Fuzz target for the loader of saved global variables: the input is the
// content of a save buffer, loaded with and without objects in a fixed and a
// wrap buffer. A damaged save must be refused without harm.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/data/buffer.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_error.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}

ZQObjectBase* MakeGlobal() {
    ZQObjectBase* global = ZQObjectBase_Alloc(64, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    GC_SetGlobalObject(global);
    return global;
}

void Load(const uint8_t* data, size_t size, uint32_t kind, bool includeObjects) {
    std::vector<uint8_t> bytes(data, data + size);
    Buffer_Standard buffer(bytes.data(), static_cast<int32_t>(size), kind, 1, false);
    buffer.usedSize = buffer.size;
    Variable_Global_Init();
    Variable_Global_Load(&buffer, includeObjects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ZQObjectBase* global = (Log_SetSink(&DropLog, nullptr), MakeGlobal());
    if (size > 1 << 16) return 0;
    // Errors only set the pending flag: the loader must cope on its own.
    g_VMErrorState.suppressed = true;
    Load(data, size, buffer_fixed, false);
    Load(data, size, buffer_wrap, true);
    // Loaded globals are dropped so that every input starts alike.
    global->Free(true);
    GC_CollectAll();
    return 0;
}
