// Fuzz target for reading secure ds_map data (ds_map_secure_load and its
// buffer form) over arbitrary bytes. The first byte's low bit puts this
// machine's tag in front of the rest, so that the Base64 and JSON steps are
// reached; whatever map is built is freed again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/data/ds_value.h"
#include "runner/lib/ds_map_secure.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"
#include "tests/support/script_runtime.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}
void DropPrint(const char*) {}

bool StartRuntime() {
    Log_SetSink(&DropLog, nullptr);
    Core_SetPrintHooks(DropPrint, DropPrint);
    return ScriptRuntime_Start() != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = StartRuntime();
    static const std::string tag = DsMapSecure_MachineTag();
    if (!started || size < 1 || size > 1 << 16) return 0;
    g_VMErrorState.suppressed = true;
    std::vector<uint8_t> bytes;
    if ((data[0] & 1) != 0) bytes.assign(tag.begin(), tag.end());
    bytes.insert(bytes.end(), data + 1, data + size);
    DsMapSecure_Load(bytes.data(), bytes.size());
    DS_FreeAll();
    GC_CollectAll();
    Object_ForgetPrototypes();
    return 0;
}
