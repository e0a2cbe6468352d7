// Reading a SEQN chunk of 100 sequences, each of 50 tracks (graphic and real
// tracks in turn) with 20 keyframes of one channel, written by the data
// builder: the chunk reader's rate in megabytes of chunk per second. The
// sequences read are released to the collector between reads, outside the
// timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/global_object.h"
#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence_chunk.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_init.h"
#include "tools/databuild/databuild.h"

namespace {

// One read therefore takes in 100 x 50 = 5,000 tracks and 5,000 x 20 = 100,000 keyframes.
constexpr int32_t kSequences = 100, kTracks = 50, kKeyframes = 20;

// Drops whatever is printed to it, so that console output adds nothing to the timed reads.
struct SilentConsole : tagIConsole {
    void Output(const char*, ...) override {}
};

// Builds the whole data file in memory; the same constants give the same content on every call.
std::vector<uint8_t> File() {
    databuild::Description d;
    // Makes all 100 entries at once, so that at(s) below fills in one that already exists.
    d.sequences.emplace(size_t(kSequences));
    for (int32_t s = 0; s < kSequences; ++s) {
        databuild::SequenceDescription& sequence = d.sequences->at(size_t(s));
        sequence.name = "seq_" + std::to_string(s);
        sequence.length = kKeyframes;
        for (int32_t t = 0; t < kTracks; ++t) {
            databuild::SequenceTrackDescription track;
            track.model = t % 2 == 0 ? "VNGraphicTrack" : "VNRealTrack";
            track.name = "track_" + std::to_string(t);
            for (int32_t k = 0; k < kKeyframes; ++k) {
                databuild::SequenceKeyframeDescription keyframe;
                // Keyframes sit at frames 0 to 19, inside the sequence's length of 20.
                keyframe.frame = float(k);
                databuild::SequenceKeyDescription key;
                key.index = k;
                key.value = float(k);
                keyframe.channels = {key};
                track.keyframes.push_back(keyframe);
            }
            sequence.tracks.push_back(track);
        }
    }
    return databuild::Build(d);
}

// The benchmark library may call ReadChunk several times while it settles the iteration count; the
// flag lets the set-up run only on the first call.
void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    MemoryManager_Init();
    Platform_InitClock();
    // Static because the two global pointers still hold its address after this function returns.
    static SilentConsole silent;
    g_pOutputConsole = &silent;
    g_pDebugConsole = &silent;
    Code_Variable_SetCounts(0, 0);
    Code_Variable_Init(0, 0, 0);
    VM_Init();
    GC_CreateGlobalObject(0);
    AnimCurve_Init();
    Sequence_InitTables();
    SequenceManager_Init();
}

void ReadChunk(benchmark::State& state) {
    SetUpOnce();
    const std::vector<uint8_t> bytes = File();
    GameDataFile whole(bytes.data(), bytes.size());
    ChunkWalk walk(whole);
    GameDataChunk chunk{};
    // Next runs before the tag is compared, so on a match the loop stops with chunk still
    // describing SEQN.
    while (walk.Next(&chunk) && chunk.tag != ChunkTag("SEQN")) {
    }
    for (auto _ : state) {
        // A new file object for each read, over the same bytes; the chunk found above is reused,
        // so the walk is not timed.
        GameDataFile file(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(Sequence_LoadChunk(chunk.data, chunk.size, file));
        state.PauseTiming();
        // Released first, then collected, so that one read's sequences do not pile up under the
        // next.
        SequenceManager::FreeAll();
        GC_CollectAll();
        state.ResumeTiming();
    }
    // Counts the SEQN chunk's size alone, not the whole file's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk.size));
    // The keyframes in one read, a fixed 100,000 and not a rate.
    state.counters["keyframes"] = double(kSequences) * kTracks * kKeyframes;
}
BENCHMARK(ReadChunk)->Unit(benchmark::kMillisecond);

}  // namespace
