// Physics world updates per second with 100 and 1,000 dynamic boxes (0.5 m)
// dropped in a grid into a walled pit, settling into a pile: each update is
// one step of 1/60 s and the sync of every body onto its instance. The pile
// is rebuilt every 600 updates so that the measure covers falling, landing
// and resting alike. All work stays on the calling thread (CPU time).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runner/core/instance.h"
#include "runner/physics/physics_fixture.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"

namespace {

constexpr int32_t kUpdatesPerPile = 600;

struct Pile {
    std::unique_ptr<CPhysicsWorld> world;
    std::vector<CInstance*> instances;

    explicit Pile(int32_t boxes) {
        world = std::make_unique<CPhysicsWorld>(0.1f, 60);
        CPhysicsFixture* wall = PhysicsFixture_Create();
        CPhysicsFixture* box = PhysicsFixture_Create();
        box->SetBoxShape(0.25f, 0.25f);
        box->material.density = 1;
        // Three walls: the floor and two sides of a pit 40 m wide.
        const float walls[3][4] = {{200, 400, 20, 0.5f}, {0, 200, 0.5f, 20}, {400, 200, 0.5f, 20}};
        for (const auto& w : walls) {
            wall->SetBoxShape(w[2], w[3]);
            Bind(wall, w[0], w[1]);
        }
        const int32_t columns = 50;
        for (int32_t i = 0; i < boxes; ++i) Bind(box, 20.0f + float(i % columns) * 7.0f, 380.0f - float(i / columns) * 7.0f);
        PhysicsFixture_Delete(wall->id);
        PhysicsFixture_Delete(box->id);
    }
    ~Pile() {
        for (CInstance* i : instances) {
            delete i->physicsObject;
            delete i;
        }
    }
    void Bind(CPhysicsFixture* fixture, float x, float y) {
        auto* instance = new CInstance(x, y, 100000 + int32_t(instances.size()), -1, false);
        instances.push_back(instance);
        world->BindFixture(fixture, instance, 0, 0, false);
        // Instances of no object collide with nothing: these touch all.
        PhysicsAdapter_SetFilter(CPhysicsObject::Of(instance)->FindFixture(0), 1, 1);
    }
};

void BM_WorldUpdate(benchmark::State& state) {
    const int32_t boxes = int32_t(state.range(0));
    auto pile = std::make_unique<Pile>(boxes);
    int32_t updates = 0;
    for (auto _ : state) {
        if (updates++ == kUpdatesPerPile) {
            state.PauseTiming();
            pile = std::make_unique<Pile>(boxes);
            updates = 1;
            state.ResumeTiming();
        }
        pile->world->Update(60, false);
        PhysicsAdapter_TakeSteps();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bodies"] = double(boxes);
}
BENCHMARK(BM_WorldUpdate)->Arg(100)->Arg(1000);

}  // namespace
