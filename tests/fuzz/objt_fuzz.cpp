// Fuzz target for the OBJT reader: the first byte is the data format version,
// the rest is a game-data file whose start is the OBJT chunk (offsets count
// from the start of that file). Whatever loads is linked, walked and freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/core/log.h"
#include "runner/object/event_lists.h"
#include "runner/object/object_chunk.h"
#include "runner/object/object_type.h"
#include "runner/vm/console.h"

namespace {

struct SilentConsole : tagIConsole {
    void Output(const char*, ...) override {}
};

void DropLog(LogLevel, const char*, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static SilentConsole silent;
    g_pOutputConsole = &silent;
    Log_SetSink(DropLog, nullptr);
    ObjectChunkSource source;
    source.version = data[0];
    source.file = data + 1;
    source.fileSize = size - 1;
    source.chunk = source.file;
    source.chunkSize = uint32_t(source.fileSize);
    Object_InitTable();
    std::string error;
    if (Object_LoadChunk(source, &error)) {
        Object_CreateEventLists();
        volatile int32_t sink = 0;
        for (ObjectType* object : Object_All()) {
            sink = sink + int32_t(object->events.Count()) + (object->HasAncestor(0) ? 1 : 0);
        }
    }
    Object_FreeEventLists();
    Object_FreeAll();
    return 0;
}
