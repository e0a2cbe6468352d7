// Fuzz target for the PSYS reader: the input is a game-data file whose start
// is the PSYS chunk's data (record and name offsets count from the start of
// that file). Two emitter assets of the fuzzer's own stand in for the PSEM
// table; every asset that loads is instantiated, burst into its system and
// looked up by name, so emitter indices outside the table are exercised.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "runner/core/log.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_asset_tables.h"
#include "runner/particle/particle_type.h"
#include "runner/vm/console.h"

namespace {

struct SilentConsole : tagIConsole {
    void Output(const char*, ...) override {}
};

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    static SilentConsole silent;
    g_pOutputConsole = &silent;
    g_pDebugConsole = &silent;
}

// A stream emitter and a burst emitter of one particle each.
void AddEmitterAssets() {
    const int32_t type = ParticleType_Create();
    for (int32_t mode : {0, 1}) {
        auto e = std::make_unique<ParticleEmitterAsset>();
        ParticleEmitterAsset_Reset(*e);
        e->mode = mode;
        e->number = 1;
        e->xmax = e->ymax = 4;
        e->type = type;
        ParticleAssets_AppendEmitter(std::move(e));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    AddEmitterAssets();
    GameDataFile file(data, size);
    if (ParticleSystemAsset_ReadPSYS(data, uint32_t(size), file)) {
        volatile int64_t sink = 0;
        for (int32_t i = 0; i < ParticleSystemAsset_Count(); ++i) {
            const ParticleSystemAsset* asset = ParticleSystemAsset_Get(i);
            if (asset == nullptr) continue;
            // Long emitter lists cost time, not coverage.
            if (asset->emitters.size() > 256) continue;
            sink = sink + ParticleSystemAsset_FindByName(ParticleSystemAsset_NameOf(i));
            const int32_t system = ParticleSystemAsset_Instantiate(i, -1, false, nullptr, -1);
            ParticleSystem_BurstAsset(system, 1, 2, i);
            sink = sink + ParticleSystem_CountParticles(system);
            ParticleSystem_Destroy(system);
        }
    }
    Particles_Init();
    return 0;
}
