// One thousand of the test figure (tests/sprite/skeleton/fixtures), each
// with its own animation state, per frame: the state updated by 1/60
// second and applied, the world transform, and the world vertices of every
// region and vertex attachment shown. Track 0 plays "walk" looping and, on
// every other figure, mixes to "run" and back every second (0.2 second
// mixes); track 1 plays "wave" looping. Figures start at different times.
// Counters: frame_ms, the time of one frame of all thousand (and its rate
// as items: figures per second). All work stays on the calling thread (CPU
// time).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runner/sprite/skeleton/animation_state.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "tests/sprite/skeleton/skeleton_fixture.h"

namespace {

constexpr int kFigures = 1000;

struct Crowd {
    skeleton_fixture::Figure figure = skeleton_fixture::ReadFigure();
    std::unique_ptr<skel::AnimationStateData> stateData;
    std::vector<std::unique_ptr<skel::Skeleton>> skeletons;
    std::vector<skel::AnimationStatePtr> states;
    std::vector<float> vertices = std::vector<float>(256);
    int frame = 0;

    Crowd() {
        if (!figure.data) return;
        stateData = std::make_unique<skel::AnimationStateData>(*figure.data);
        stateData->SetDefaultMix(0.2f);
        for (int i = 0; i < kFigures; ++i) {
            skeletons.push_back(std::make_unique<skel::Skeleton>(*figure.data));
            skeletons.back()->SetSkin("casual");
            skeletons.back()->SetSlotsToSetupPose();
            states.emplace_back(new skel::AnimationState(*stateData));
            states.back()->SetAnimation(0, "walk", true)->trackTime = float(i % 60) / 60;
            states.back()->SetAnimation(1, "wave", true);
        }
    }

    // One frame of every figure; the sum of the vertices, kept.
    float Frame() {
        ++frame;
        float sum = 0;
        for (size_t i = 0; i < skeletons.size(); ++i) {
            skel::AnimationState& state = *states[i];
            if (i % 2 == 0 && frame % 60 == int(i % 60)) {
                const bool walking = state.GetCurrent(0)->animation->name == "walk";
                state.SetAnimation(0, walking ? "run" : "walk", true);
            }
            skel::Skeleton& skeleton = *skeletons[i];
            state.Update(1.0f / 60);
            state.Apply(skeleton);
            skeleton.UpdateWorldTransform();
            for (const skel::Slot* slot : skeleton.drawOrder) {
                const skel::Attachment* a = slot->GetAttachment();
                if (a == nullptr) continue;
                if (a->Type() == skel::AttachmentType::Region) {
                    static_cast<const skel::RegionAttachment*>(a)->ComputeWorldVertices(*slot->bone, vertices.data());
                    sum += vertices[0];
                } else if (a->Type() == skel::AttachmentType::Mesh || a->Type() == skel::AttachmentType::BoundingBox) {
                    const auto* v = static_cast<const skel::VertexAttachment*>(a);
                    if (size_t(v->worldVerticesLength) > vertices.size()) vertices.resize(size_t(v->worldVerticesLength));
                    v->ComputeWorldVertices(*slot, skeleton, vertices.data());
                    sum += vertices[0];
                }
            }
        }
        return sum;
    }
};

void BM_SkeletonCrowdFrame(benchmark::State& state) {
    Crowd crowd;
    if (!crowd.figure.data) {
        state.SkipWithError("the figure fixture did not read");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(crowd.Frame());
    state.SetItemsProcessed(state.iterations() * kFigures);
    state.counters["frame_ms"] =
        benchmark::Counter(double(state.iterations()) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkeletonCrowdFrame)->Unit(benchmark::kMillisecond);

}  // namespace
