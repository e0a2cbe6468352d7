// Fuzz target for the PSEM reader: the input is a game-data file whose start
// is the PSEM chunk's data (record and name offsets count from the start of
// that file). Whatever loads is read back, then every table is emptied.
#include <cstddef>
#include <cstdint>

#include "runner/gamedata/game_data_file.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GameDataFile file(data, size);
    if (ParticleEmitterAsset_ReadPSEM(data, uint32_t(size), file)) {
        volatile double sink = 0;
        for (int32_t i = 0; i < ParticleEmitterAsset_Count(); ++i) {
            const ParticleEmitterAsset* e = ParticleEmitterAsset_Get(i);
            if (e == nullptr) continue;
            sink = sink + double(e->name.size()) + e->xmin + e->ymax + e->delayMax + double(e->mode);
            if (const ParticleType* t = ParticleType_Get(e->type)) {
                sink = sink + double(t->lifeMin) + double(t->subimage) + double(t->alpha3) + double(t->colour[2]);
            }
        }
    }
    Particles_Init();
    return 0;
}
