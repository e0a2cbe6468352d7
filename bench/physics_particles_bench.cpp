// Physics world steps per second with 1,000 and 10,000 water particles
// (radius 0.1 m) poured as a block into a static box 16 m wide and settling
// there: each update is one step of 1/60 s of the bodies and of the particle
// layer. The pour is made again every 600 updates so that the measure covers
// falling, landing and resting alike; "allocations_per_step" counts the
// global allocation operators' calls over the steps after a pour's first
// (none once the arrays and the neighbour grid have grown). All work stays
// on the calling thread (CPU time).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "runner/core/instance.h"
#include "runner/physics/physics_fixture.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"
#include "bench/counting_new.h"

namespace {

constexpr int32_t kUpdatesPerPour = 600;

struct Pour {
    std::unique_ptr<CPhysicsWorld> world;
    std::vector<CInstance*> instances;

    explicit Pour(int32_t particles) {
        world = std::make_unique<CPhysicsWorld>(0.1f, 60);
        CPhysicsFixture* wall = PhysicsFixture_Create();
        // The floor and two sides of a box 16 m wide inside (sizes in metres).
        const float walls[3][4] = {{100, 200, 100, 2}, {0, 100, 2, 100}, {200, 100, 2, 100}};
        for (const auto& w : walls) {
            wall->SetBoxShape(w[2], w[3]);
            auto* instance = new CInstance(w[0], w[1], 100000 + int32_t(instances.size()), -1, false);
            instances.push_back(instance);
            world->BindFixture(wall, instance, 0, 0, false);
        }
        PhysicsFixture_Delete(wall->id);
        world->SetParticleRadius(1);
        // A square block of water at the stride of 1.5 units holding about
        // the particle count, its bottom above the floor.
        const float side = std::sqrt(float(particles)) * 1.5f;
        world->BeginParticleGroup(0, 0, 100, 190 - side / 2, 0, 0, 0, 0, 0xFF8040, 1, 1, 1);
        world->SetParticleGroupBox(side / 2, side / 2);
        world->EndParticleGroup();
    }
    ~Pour() {
        for (CInstance* i : instances) {
            delete i->physicsObject;
            delete i;
        }
    }
};

void BM_ParticleWorldStep(benchmark::State& state) {
    const int32_t particles = int32_t(state.range(0));
    auto pour = std::make_unique<Pour>(particles);
    int32_t updates = 0;
    int64_t allocations = 0, counted = 0;
    for (auto _ : state) {
        if (updates++ == kUpdatesPerPour) {
            state.PauseTiming();
            pour = std::make_unique<Pour>(particles);
            updates = 1;
            state.ResumeTiming();
        }
        const int64_t before = CountingNew_Allocations().load();
        pour->world->Update(60, false);
        if (updates > 1) {
            allocations += CountingNew_Allocations().load() - before;
            ++counted;
        }
    }
    state.counters["allocations_per_step"] = counted > 0 ? double(allocations) / double(counted) : 0.0;
    state.SetItemsProcessed(state.iterations());
    state.counters["particles"] = double(pour->world->GetParticleCount());
}
BENCHMARK(BM_ParticleWorldStep)->Arg(1000)->Arg(10000);

}  // namespace
