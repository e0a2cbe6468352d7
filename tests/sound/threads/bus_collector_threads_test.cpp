// Bus and effect structs freed by the collector's thread while the main
// thread goes on using other buses: the freed structs only leave the
// bus-struct map and queue their layer objects, which the main thread
// destroys at its next drain. Also run under ThreadSanitizer.
#include "runner/core/gc_thread.h"
#include "tests/sound/structs/audio_structs_support.h"

namespace {

class BusCollectorThread : public AudioStructTest {
protected:
    void SetUp() override {
        AudioStructTest::SetUp();
        GC_StartThread();
        GC_State().targetFrameTime = 1000000;
    }
    void TearDown() override {
        GC_StopThread();
        AudioStructTest::TearDown();
    }
};

TEST_F(BusCollectorThread, DroppedBusesGoWhileTheMainThreadUsesOthers) {
    AudioBusStruct* kept = Audio_BusCreate();
    global->AddObjectByName("kept", kept, 0);
    AudioEffectStruct* keptEffect = Audio_EffectStructCreate(kAudioEffectGain, nullptr);
    kept->SetEffect(0, keptEffect);
    const size_t effectsBefore = EffectCount();

    std::vector<int32_t> dropped;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 5; ++i) {
            AudioBusStruct* bus = Audio_BusCreate();
            ASSERT_NE(bus, nullptr);
            dropped.push_back(bus->GetBusHandle());
            bus->SetEffect(i, Audio_EffectStructCreate(i % 2 == 0 ? kAudioEffectReverb1 : kAudioEffectEQ, nullptr));
        }
        // The collector's steps hand the dead to its thread; the main thread
        // keeps writing, reading and looking up buses meanwhile.
        for (int step = 0; step < 20; ++step) {
            GC_FrameStep(-1);
            kept->SetParameter(1, 0.5 + 0.01 * step);
            EXPECT_EQ(Audio_BusGetParameter(kept, 1), float(0.5 + 0.01 * step));
            kept->SetEffect(1, step % 2 == 0 ? keptEffect : nullptr);
            for (int32_t handle : dropped) AudioBus_FindByHandle(handle);
            EXPECT_EQ(AudioBus_FindByHandle(kept->GetBusHandle()), kept);
            AudioRelease_Drain();
        }
    }
    // A step skips its sweep while the thread is still busy, so on a loaded
    // machine the thread may not have run at all yet: wait for the work the
    // steps published (no further collection) before counting.
    GC_WaitForThread();
    EXPECT_LT(AudioBus_MapSize(), dropped.size()) << "freed by the collector's own steps";
    GC_CollectAll();
    GC_CollectAll();
    GC_WaitForThread();
    AudioRelease_Drain();

    EXPECT_EQ(AudioBus_MapSize(), 1u);
    for (int32_t handle : dropped) {
        EXPECT_EQ(AudioBus_FindByHandle(handle), nullptr);
        EXPECT_EQ(LayerBus(handle), nullptr) << handle;
    }
    EXPECT_EQ(AudioMixer_GetCurrent()->buses.size(), 1u);
    kept->SetEffect(1, nullptr);
    EXPECT_EQ(EffectCount(), effectsBefore) << "only the kept bus's effect is left";
    EXPECT_EQ(keptEffect->BoundInstances().size(), 1u);
    EXPECT_EQ(output.text, "");
}

}  // namespace
