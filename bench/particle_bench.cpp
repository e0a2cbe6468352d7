// Particles stepped and drawn per second: one system whose stream emitter
// keeps 100,000 disk particles alive (100 made a step, each living 1,000
// steps), warmed up until the stream is steady.
//
// BM_ParticleStep: ParticleSystem_Step per iteration (ageing, motion,
// appearance, emission); "particles" is particle steps per second and
// "allocations_per_step" the calls of the global allocation operators per
// step after the warm-up (0: the records and arrays are reused).
//
// BM_ParticleDraw: ParticleSystem_Draw of the same particles per iteration
// (six vertices each into the batch) and the batch flushed, on the null
// device or the OpenGL device in an offscreen window, where one pixel is
// read back at the end of every frame so the GPU finishes the frame's work.
// Arguments: backend (0 null, 1 OpenGL). Rates per real second.
#include <benchmark/benchmark.h>

#include "bench/counting_new.h"
#include "bench/gfx_rig.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/texture_table.h"
#include "runner/particle/particle_draw.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"

namespace {

constexpr int32_t kPerStep = 100;
constexpr int32_t kLife = 1000;

// The system of the benchmarks, stepped until its stream is steady.
int32_t MakeSteadySystem() {
    Particles_Init();
    const int32_t system = ParticleSystem_Create(-1, false, nullptr, -1);
    const int32_t disk = ParticleType_Create();
    ParticleType_SetShape(disk, 1);
    ParticleType_SetSize(disk, 0.125f, 0.125f, 0, 0);
    ParticleType_SetLife(disk, kLife, kLife);
    ParticleType_SetSpeed(disk, 0.05f, 0.1f, 0, 0);
    ParticleType_SetDirection(disk, 0, 360, 0, 0);
    ParticleType_SetColour2(disk, 0x0000FF, 0xFF8000);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 8, float(kTargetSize - 8), 8, float(kTargetSize - 8), 0, 0);
    ParticleEmitter_SetStream(system, emitter, disk, kPerStep);
    for (int i = 0; i < kLife; ++i) ParticleSystem_Step(system);
    return system;
}

void BM_ParticleStep(benchmark::State& state) {
    const int32_t system = MakeSteadySystem();
    int64_t particles = 0;
    for (auto _ : state) {
        ParticleSystem_Step(system);
        particles += ParticleSystem_CountParticles(system);
    }
    state.counters["particles"] = benchmark::Counter(double(particles), benchmark::Counter::kIsRate);
    state.counters["live"] = double(ParticleSystem_CountParticles(system));
    // Counted over steps of their own, away from the benchmark loop's
    // bookkeeping.
    constexpr int kCountedSteps = 200;
    const int64_t before = CountingNew_Allocations().load();
    for (int i = 0; i < kCountedSteps; ++i) ParticleSystem_Step(system);
    state.counters["allocations_per_step"] = double(CountingNew_Allocations().load() - before) / kCountedSteps;
    Particles_Init();
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParticleDraw(benchmark::State& state) {
    const bool gl = state.range(0) == 1;
    BatchRig rig;
    if (!rig.Open(gl)) {
        rig.Close();
        state.SkipWithError(gl ? "no OpenGL device (window or context missing)" : "no null device");
        return;
    }
    // Pixels to the target's clip space.
    Matrix4 world = Matrix_Identity();
    world.m[0][0] = 2.0f / kTargetSize;
    world.m[1][1] = -2.0f / kTargetSize;
    world.m[3][0] = -1;
    world.m[3][1] = 1;
    GR_SetMatrix(MATRIX_WORLD, world);
    Particles_CreateShapeTextures();
    const int32_t system = MakeSteadySystem();
    int64_t particles = 0;
    for (auto _ : state) {
        ParticleSystem_Draw(system, 0xFFFFFF, 1);
        GR_FlushVerts();
        if (gl) {
            void* pixel = Graphics::ReadTexturePixels(rig.Target(), 0, 0, 1, 1);
            benchmark::DoNotOptimize(pixel);
            MemoryManager_Free(pixel);
        }
        GR_EndFrameBatch();
        rig.EndFrame();
        particles += ParticleSystem_CountParticles(system);
    }
    state.counters["particles"] = benchmark::Counter(double(particles), benchmark::Counter::kIsRate);
    Particles_Shutdown();
    GR_Texture_FreeAll();
    rig.Close();
}
BENCHMARK(BM_ParticleDraw)->ArgNames({"gl"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
