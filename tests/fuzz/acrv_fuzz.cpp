// Fuzz target for the ACRV reader: the input is a game-data file whose start
// is the ACRV chunk's data (record and name offsets count from the start of
// that file). Whatever loads is evaluated, then released to the collector.
#include <cstddef>
#include <cstdint>

#include "runner/core/gc.h"
#include "runner/core/object_kinds.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/sequence/anim_curve.h"
#include "tests/fuzz/fuzz_script_runtime.h"

namespace {

// Bakes that stay small enough for the fuzzer's pace.
bool SmallBake(const CAnimCurveChannel* channel) {
    const int64_t perSegment = channel->iterations > 0 ? int64_t(channel->iterations) * 2 : 1;
    return int64_t(channel->points.size()) * perSegment < (int64_t(1) << 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_script_runtime::SetUpOnce();
    GameDataFile file(data, size);
    if (AnimCurve_LoadChunk(data, uint32_t(size), file)) {
        volatile float sink = 0;
        for (int32_t id : AnimCurveManager::ListIds()) {
            CAnimCurve* curve = AnimCurveManager::GetCurve(id);
            sink = sink + float(AnimCurveManager::FindByName(AnimCurveManager::GetName(id)));
            for (CAnimCurveChannel* channel : curve->channels) {
                if (channel == nullptr || !SmallBake(channel)) continue;
                for (float at : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f}) sink = sink + channel->Evaluate(at);
            }
        }
        AnimCurveManager::CreateCurve();
    }
    AnimCurve_FreeAll();
    GC_CollectAll();
    return 0;
}
