// Fuzz target for the SEQN reader: the input is a game-data file whose start
// is the SEQN chunk's data (record and string offsets count from the start
// of that file). The same bytes are read once more as a sprite's sequence
// block at the first slot's offset. Whatever loads is walked through its
// tracks and link chains, then released to the collector.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/global_object.h"
#include "runner/core/load_budget.h"
#include "runner/core/log.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_chunk.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_init.h"

namespace {

struct SilentConsole : tagIConsole {
    void Output(const char*, ...) override {}
};

void DropLog(LogLevel, const char*, const char*, void*) {}

// The script runtime and a collector with its object container, once.
void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    static SilentConsole silent;
    g_pOutputConsole = &silent;
    g_pDebugConsole = &silent;
    Log_SetSink(DropLog, nullptr);
    Core_SetPrintHooks(nullptr, [](const char*) {});
    Code_Variable_SetCounts(0, 0);
    Code_Variable_Init(0, 0, 0);
    VM_Init();
    GC_CreateGlobalObject(0);
    AnimCurve_Init();
    Sequence_InitTables();
    SequenceManager_Init();
}

// Every track of a list and its sub-tracks, with the store each resolves to.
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
            sink = sink + Walk(sequence->firstTrack, 0) + sequence->messageEventKeyframes->GetKeyframeCount() +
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
