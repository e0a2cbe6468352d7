// Physics world updates per second of a chain of 200 links (0.5 x 0.1 m
// boxes) hung from a fixed point by revolute joints, swinging from level:
// each update is one step of 1/60 s with the joints solved, and the sync of
// every link onto its instance. The chain is rebuilt every 600 updates, so
// that its fall, swing and settling are all measured. All work stays on the
// calling thread (CPU time).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runner/core/instance.h"
#include "runner/physics/physics_fixture.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"

namespace {

constexpr int32_t kUpdatesPerChain = 600;

struct Chain {
    std::unique_ptr<CPhysicsWorld> world;
    std::vector<CInstance*> instances;

    explicit Chain(int32_t links) {
        world = std::make_unique<CPhysicsWorld>(0.1f, 60);
        CPhysicsFixture* anchor = PhysicsFixture_Create();
        CPhysicsFixture* link = PhysicsFixture_Create();
        anchor->SetBoxShape(0.1f, 0.1f);
        link->SetBoxShape(0.25f, 0.05f);
        link->material.density = 1;
        CPhysicsObject* previous = Bind(anchor, 100, 100);
        // Links 5 pixels long, joined end to end, level to the right.
        for (int32_t i = 0; i < links; ++i) {
            CPhysicsObject* next = Bind(link, 102.5f + float(i) * 5.0f, 100);
            world->CreateRevoluteJoint(previous, next, 100.0f + float(i) * 5.0f, 100, 0, 0, false, 0, 0, false,
                                       false);
            previous = next;
        }
        PhysicsFixture_Delete(anchor->id);
        PhysicsFixture_Delete(link->id);
    }
    ~Chain() {
        for (CInstance* i : instances) {
            delete i->physicsObject;
            delete i;
        }
    }
    CPhysicsObject* Bind(CPhysicsFixture* fixture, float x, float y) {
        auto* instance = new CInstance(x, y, 100000 + int32_t(instances.size()), -1, false);
        instances.push_back(instance);
        world->BindFixture(fixture, instance, 0, 0, false);
        return CPhysicsObject::Of(instance);
    }
};

void BM_JointChainUpdate(benchmark::State& state) {
    const int32_t links = int32_t(state.range(0));
    auto chain = std::make_unique<Chain>(links);
    int32_t updates = 0;
    for (auto _ : state) {
        if (updates++ == kUpdatesPerChain) {
            state.PauseTiming();
            chain = std::make_unique<Chain>(links);
            updates = 1;
            state.ResumeTiming();
        }
        chain->world->Update(60, false);
        PhysicsAdapter_TakeSteps();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["joints"] = double(chain->world->LibraryWorld()->GetJointCount());
}
BENCHMARK(BM_JointChainUpdate)->Arg(200);

}  // namespace
