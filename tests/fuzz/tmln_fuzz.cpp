// Fuzz target for the TMLN reader: the input is a game-data file whose start
// is the TMLN chunk (offsets count from the start of that file). Whatever
// loads is walked, edited and freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/object/timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TimelineChunkSource source;
    source.file = data;
    source.fileSize = size;
    source.chunk = data;
    source.chunkSize = uint32_t(size);
    std::string error;
    if (Timeline_LoadChunk(source, &error)) {
        volatile int64_t sink = 0;
        for (int32_t i = 0; i < Timeline_Count(); ++i) {
            CTimeLine* t = Timeline_Get(i);
            sink = sink + Timeline_GetName(i)[0];
            if (t == nullptr) continue;
            for (int32_t k = 0; k < t->MomentCount(); ++k) sink = sink + t->MomentTime(k) + t->MomentEntry(k);
            t->AddScriptMoment(t->MomentTime(0), 1);
            t->DeleteMoment(t->MomentTime(t->MomentCount() - 1));
        }
        TimeLine_Prepare();
    }
    Timeline_FreeAll();
    return 0;
}
