// Fuzz target for the SEQN reader: the input is a game-data file whose start
// is the SEQN chunk's data (record and string offsets count from the start
// of that file). The same bytes are read once more as a sprite's sequence
// block at the first slot's offset. Whatever loads is walked through its
// tracks and link chains, then released to the collector.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/load_budget.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_chunk.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "tests/fuzz/fuzz_script_runtime.h"

namespace {

// The runtime once, with the sequence tables.
void SetUpOnce() {
    if (!fuzz_script_runtime::SetUpOnce()) return;
    Sequence_InitTables();
    SequenceManager_Init();
}

// The keyframes of a list of tracks and their sub-tracks, each through the
// store its links resolve to.
int64_t Walk(CSequenceBaseTrack* track, int32_t depth) {
    int64_t keyframes = 0;
    for (; track != nullptr; track = track->nextSibling) {
        keyframes += track->GetKeyframeCount();
        if (depth < 8) keyframes += Walk(track->firstChild, depth + 1);
    }
    return keyframes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    GameDataFile file(data, size);
    volatile int64_t sink = 0;
    if (size >= 8 && Sequence_LoadChunk(data, uint32_t(size), file)) {
        for (int32_t i = 0; i < SequenceManager::SequenceCapacity(); ++i) {
            CSequence* sequence = SequenceManager::GetSequence(i);
            if (sequence == nullptr) continue;
            sink = sink + Walk(sequence->firstTrack, 0) +
                   sequence->messageEventKeyframes->GetKeyframeCount() +
                   sequence->momentKeyframes->GetKeyframeCount() + sequence->eventFunctions.Count();
        }
    }
    if (size >= 12) {
        LoadBudget budget(size);
        std::string error;
        const uint32_t first = ReadLE32(data + 8);
        if (CSequence* block = Sequence_ReadBlock(data, size, first, &budget, &error)) {
            sink = sink + Walk(block->firstTrack, 0);
        }
    }
    SequenceManager::FreeAll();
    AnimCurve_FreeAll();
    GC_CollectAll();
    return 0;
}
