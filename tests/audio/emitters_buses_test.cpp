// Emitters, buses, effect instances and the listener through the layer's
// interface on the test device with the fake clock: emitter reuse and its
// defaults, routing and bus destruction, slot and parameter rules, the
// listener's index rules, emitter fades reaching sources, the global
// listener mask, and a gain effect in the main bus halving the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runner/audio/audio_bus.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_listener.h"
#include "tests/audio/audio_layer_support.h"

namespace {

// Drives emitters, buses, effects and the listener through the ZQAL calls, then looks at the
// mixer, voices and sources behind them. Objects are named by integer: emitters by table index,
// buses and effects by handle, sounds by voice id. Some settings reach a source within the call,
// while positions and velocities wait for the next Frame or tick, so the place of each check
// between those calls is part of what is tested. Refusals are checked by code and often by
// ZQAL_GetLastError, which has to be read before another call fails.
class EmittersAndBuses : public AudioLayer {
protected:
    void TearDown() override {
        // One test sets the global mask to 2, while others expect new emitters to have 1, so it is
        // put back after each test.
        ZQAL_ListenerSetGlobalMask(1);
        AudioLayer::TearDown();
    }
    // The helpers use EXPECT because a gtest ASSERT can only stand in a function that returns
    // void. On failure the caller is left with -1.
    int32_t NewEmitter() {
        int32_t index = -1;
        EXPECT_EQ(ZQAL_EmitterCreate(&index), ZQAL_OK);
        return index;
    }
    int32_t NewBus() {
        int32_t handle = -1;
        EXPECT_EQ(ZQAL_BusCreate(&handle), ZQAL_OK);
        return handle;
    }
    // Null once the handle is unknown, as after ZQAL_BusDestroy, so look the bus up again rather
    // than keep the pointer.
    MixBus* Bus(int32_t handle) { return AudioMixer_FindBus(AudioMixer_GetCurrent(), handle); }
    AudioNoise* Voice(int32_t id) { return Audio_GetNoiseFromId(uint32_t(id)); }
    int32_t Count(int32_t bus) {
        int32_t count = -1;
        EXPECT_EQ(ZQAL_BusGetNumEmitters(bus, &count), ZQAL_OK);
        return count;
    }
    // The buffer is sized from Count first, and its size is passed as the limit on what may be
    // written.
    std::vector<int32_t> Ids(int32_t bus) {
        std::vector<int32_t> ids(size_t(Count(bus)), -1);
        EXPECT_EQ(ZQAL_BusGetEmitterIds(bus, ids.data(), int32_t(ids.size())), ZQAL_OK);
        return ids;
    }
};

TEST_F(EmittersAndBuses, AFreedEmitterIsReusedWithTheDefaultsOfANewOne) {
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(NewEmitter(), i);
    // Each of these is moved off its default, so a value left behind by the freed emitter would
    // show up in the reused one.
    ASSERT_EQ(ZQAL_EmitterSetPosition(1, 4.0, 5.0, 6.0), ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterSetFalloff(1, 7.0, 8.0, 9.0), ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterSetGain(1, 0.3, 0), ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterSetPitch(1, 2.0), ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterSetListenerMask(1, 4), ZQAL_OK);
    const int32_t bus = NewBus();
    ASSERT_EQ(ZQAL_EmitterSetBus(1, bus), ZQAL_OK);

    ASSERT_EQ(ZQAL_EmitterFree(1), ZQAL_OK);
    EXPECT_EQ(ZQAL_EmitterFree(1), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing audio emitter\n");
    bool exists = true;
    ASSERT_EQ(ZQAL_EmitterExists(1, &exists), ZQAL_OK);
    EXPECT_FALSE(exists);
    EXPECT_EQ(Count(bus), 0);

    // Index 1 is the only gap among 0 to 2, and it is filled before the table grows.
    EXPECT_EQ(NewEmitter(), 1);
    const AudioEmitter& emitter = *Audio_GetEmitter(1);
    EXPECT_EQ(emitter.referenceDistance, 100.0f);
    EXPECT_EQ(emitter.maxDistance, 100000.0f);
    EXPECT_EQ(emitter.falloffFactor, 1.0f);
    // Starting from -1 makes sure the zeros below were written by the call.
    float values[3] = {-1.0f, -1.0f, -1.0f};
    ASSERT_EQ(ZQAL_EmitterGetPosition(1, values), ZQAL_OK);
    EXPECT_EQ(values[0] + values[1] + values[2], 0.0f);
    ASSERT_EQ(ZQAL_EmitterGetGain(1, &values[0]), ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterGetPitch(1, &values[1]), ZQAL_OK);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 1.0f);
    int32_t number = -1;
    ASSERT_EQ(ZQAL_EmitterGetListenerMask(1, &number), ZQAL_OK);
    EXPECT_EQ(number, 1);
    ASSERT_EQ(ZQAL_EmitterGetBus(1, &number), ZQAL_OK);
    EXPECT_EQ(number, 0);
    // Each emitter sits once in the main bus's list.
    EXPECT_EQ(Ids(0), (std::vector<int32_t>{0, 1, 2}));

    int32_t maxIndex = 0, size = 0, active = 0;
    ASSERT_EQ(ZQAL_EmitterFree(2), ZQAL_OK);
    ASSERT_EQ(ZQAL_EngineGetNumEmitters(&maxIndex, &size, &active), ZQAL_OK);
    // Freeing emitter 2 lowers only the active count; the table keeps its three entries and its
    // highest index.
    EXPECT_EQ(maxIndex, 2);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(active, 2);

    // The calls run while the array is being filled, from top to bottom. The added 100 or 200
    // marks which code a row expects: without it ZQAL_NULL_ARGUMENT, with it 5, so a refused
    // position gives 105.
    const struct {
        const char* name;
        int32_t code;
    } refusals[] = {
        {"Create null", ZQAL_EmitterCreate(nullptr)},
        {"Exists null", ZQAL_EmitterExists(0, nullptr)},
        {"Mask null", ZQAL_EmitterGetListenerMask(0, nullptr)},
        {"Bus null", ZQAL_EmitterGetBus(0, nullptr)},
        {"Counts null", ZQAL_EngineGetNumEmitters(&maxIndex, nullptr, &active)},
        {"Position of a freed one", ZQAL_EmitterSetPosition(2, 1.0, 1.0, 1.0) + 100},
        {"Gain outside the table", ZQAL_EmitterGetGain(7, &values[0]) + 100},
        {"Negative index", ZQAL_EmitterSetPitch(-1, 1.0) + 100},
        {"Unknown bus first", ZQAL_EmitterSetBus(2, 55) + 200},
    };
    for (const auto& refusal : refusals) {
        const int32_t expected = refusal.code >= 200 ? 205 : refusal.code >= 100 ? 105 : ZQAL_NULL_ARGUMENT;
        EXPECT_EQ(refusal.code, expected) << refusal.name;
    }
    // Emitter 2 is free and bus 55 unknown, so this message shows that the bus is checked first.
    // It is the last error only while that row stays last in the table.
    EXPECT_STREQ(ZQAL_GetLastError(), "Handle did not map to an existing audio bus\n");
}

TEST_F(EmittersAndBuses, DestroyingABusMovesItsEmittersAndTheirSourcesToTheMainBus) {
    const int32_t sound = BufferSound(2.0);
    const int32_t bus = NewBus();
    std::vector<int32_t> emitters;
    for (int32_t i = 0; i < 3; ++i) emitters.push_back(NewEmitter());
    const int32_t id = PlaySound(sound, emitters[0]);
    ASSERT_GE(id, 400001);
    for (int32_t e : {emitters[0], emitters[2]}) ASSERT_EQ(ZQAL_EmitterSetBus(e, bus), ZQAL_OK);
    // The sound was already playing when its emitter was routed, and its source changed bus within
    // the call, without a tick.
    EXPECT_EQ(Source(Voice(id))->bus, Bus(bus));
    EXPECT_EQ(Ids(bus), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(Count(0), 1);
    // Routing to the bus it is on changes nothing.
    ASSERT_EQ(ZQAL_EmitterSetBus(emitters[0], bus), ZQAL_OK);
    // Still 2, so routing to the same bus does not enter the emitter a second time.
    EXPECT_EQ(Count(bus), 2);

    EXPECT_EQ(ZQAL_BusDestroy(0), ZQAL_NOT_ALLOWED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Cannot free main audio bus\n");
    EXPECT_EQ(ZQAL_BusClearEmitters(0), ZQAL_NOT_ALLOWED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Cannot clear emitters on the main audio bus\n");
    ASSERT_EQ(ZQAL_BusDestroy(bus), ZQAL_OK);
    EXPECT_EQ(Bus(bus), nullptr);
    EXPECT_EQ(Count(0), 3);
    EXPECT_EQ(Ids(0).size(), 3u);
    // The source must leave along with its emitter, or it would go on pointing at a bus that no
    // longer exists.
    EXPECT_EQ(Source(Voice(id))->bus, AudioMixer_GetCurrent()->mainBus.get());
    // Destroying never stops sounds.
    EXPECT_EQ(Voice(id)->active, 1);
    EXPECT_EQ(ZQAL_BusDestroy(bus), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(), "Handle did not map to an existing audio bus\n");

    // Clearing a bus's emitters takes inactive ones too.
    const int32_t other = NewBus();
    // A destroyed handle is not given out again, so an old one cannot come to mean a new bus.
    ASSERT_GT(other, bus);
    ASSERT_EQ(ZQAL_EmitterSetBus(emitters[1], other), ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterSetBus(emitters[2], other), ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterFree(emitters[2]), ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterSetBus(emitters[1], other), ZQAL_OK);
    // Freeing emitter 2 took it out of this bus's count, which leaves emitter 1.
    EXPECT_EQ(Count(other), 1);
    ASSERT_EQ(ZQAL_BusClearEmitters(other), ZQAL_OK);
    EXPECT_EQ(Count(other), 0);
    // These are emitters 0 and 1 and the freed 2, so the main bus's count includes an inactive
    // emitter.
    EXPECT_EQ(Count(0), 3);
    // Room for one id while the bus has three: only the first is written, and the call still
    // succeeds.
    std::vector<int32_t> room(1, -1);
    ASSERT_EQ(ZQAL_BusGetEmitterIds(0, room.data(), 1), ZQAL_OK);
    EXPECT_EQ(room[0], 0);
}

TEST_F(EmittersAndBuses, SlotsAndParametersOfABus) {
    const int32_t bus = NewBus();
    int32_t effect = 7;
    // Reading a slot that does not exist is no error and gives -1, the same answer as for an empty
    // slot. Clearing one is refused.
    ASSERT_EQ(ZQAL_BusGetEffect(bus, 9, &effect), ZQAL_OK);
    EXPECT_EQ(effect, -1);
    EXPECT_EQ(ZQAL_BusClearEffect(bus, 9), ZQAL_OUT_OF_DOMAIN);
    EXPECT_STREQ(ZQAL_GetLastError(), "Attempted to clear a non-existent effect slot\n");
    // A negative slot is reported as empty, not as out of range like slot 9.
    for (int32_t slot : {3, -1}) {
        EXPECT_EQ(ZQAL_BusClearEffect(bus, slot), ZQAL_NOT_ALLOWED) << slot;
        EXPECT_STREQ(ZQAL_GetLastError(), "Attempted to clear an empty bus slot\n");
    }

    const double values[2] = {0.0, 0.5};
    int32_t gain = -1;
    ASSERT_EQ(ZQAL_EffectCreate(2, values, &gain), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusSetEffect(bus, 3, gain), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusSetEffect(bus, 8, gain), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusGetEffect(bus, 3, &effect), ZQAL_OK);
    EXPECT_EQ(effect, gain);
    // Forgotten by the map, kept by the slot.
    ASSERT_EQ(ZQAL_EffectDestroy(gain), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusGetEffect(bus, 3, &effect), ZQAL_OK);
    EXPECT_EQ(effect, gain);
    EXPECT_NE(Bus(bus)->Slots()[3], nullptr);
    // Once destroyed, the handle can no longer be used to change the effect or to put it in
    // another slot, though slot 3 still reports it.
    EXPECT_EQ(ZQAL_EffectSetParameter(gain, 1, 1.0), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(), "Handle did not map to an existing audio effect\n");
    EXPECT_EQ(ZQAL_BusSetEffect(bus, 4, gain), ZQAL_NO_SUCH_INDEX);
    ASSERT_EQ(ZQAL_BusClearEffect(bus, 3), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusGetEffect(bus, 3, &effect), ZQAL_OK);
    EXPECT_EQ(effect, -1);

    // Bypass: any value that is not 0 turns it on.
    const struct {
        double set;
        double read;
    } bypasses[] = {{0.5, 1.0}, {0.0, 0.0}, {NAN, 1.0}, {-2.0, 1.0}};
    double value = -1.0;
    for (const auto& bypass : bypasses) {
        ASSERT_EQ(ZQAL_BusSetParameter(bus, 0, bypass.set), ZQAL_OK);
        ASSERT_EQ(ZQAL_BusGetParameter(bus, 0, &value), ZQAL_OK);
        EXPECT_EQ(value, bypass.read) << bypass.set;
    }
    ASSERT_EQ(ZQAL_BusSetParameter(bus, 1, 0.25), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusGetParameter(bus, 1, &value), ZQAL_OK);
    EXPECT_EQ(value, 0.25);
    EXPECT_EQ(ZQAL_BusGetParameter(bus, 2, &value), ZQAL_NOT_ALLOWED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Attempted to get unknown bus parameter\n");
    EXPECT_EQ(ZQAL_BusSetParameter(bus, -1, 1.0), ZQAL_NOT_ALLOWED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Attempted to set unknown bus parameter\n");
    EXPECT_EQ(ZQAL_BusGetParameter(bus + 5, 0, &value), ZQAL_NO_SUCH_INDEX);

    // A type the factory does not make is refused and enters nothing.
    const size_t entries = AudioMixer_GetCurrent()->effects.size();
    EXPECT_EQ(ZQAL_EffectCreate(99, values, &effect), ZQAL_FAILED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio effect type 99 is not available\n");
    EXPECT_EQ(AudioMixer_GetCurrent()->effects.size(), entries);
}

TEST_F(EmittersAndBuses, AnEqualiserTakesFilterBandsAndRefusesOtherEffects) {
    const double eqValues[1] = {0.0};
    const double filterValues[4] = {0.0, 1000.0, 1.0, 1.0};
    int32_t eq = -1, filter = -1;
    ASSERT_EQ(ZQAL_EffectCreate(10, eqValues, &eq), ZQAL_OK);
    ASSERT_EQ(ZQAL_EffectCreate(4, filterValues, &filter), ZQAL_OK);
    EXPECT_EQ(ZQAL_EffectSetBand(eq, 0, filter), ZQAL_OK);
    // A band handle that maps to no effect is accepted, while an unknown equaliser is refused.
    EXPECT_EQ(ZQAL_EffectSetBand(eq, 1, 12345), ZQAL_OK);
    // The first handle must be an equaliser; an existing effect of another type gets the same code
    // as an unknown handle.
    EXPECT_EQ(ZQAL_EffectSetBand(filter, 0, eq), ZQAL_NO_SUCH_INDEX);
    EXPECT_EQ(ZQAL_EffectSetBand(12345, 0, filter), ZQAL_NO_SUCH_INDEX);
    EXPECT_EQ(ZQAL_EffectSetParameter(filter, 1, 500.0), ZQAL_OK);
    EXPECT_EQ(ZQAL_EffectCreate(2, nullptr, &eq), ZQAL_NULL_ARGUMENT);
}

TEST_F(EmittersAndBuses, TheOneListenerAndItsIndexRules) {
    int32_t count = 0;
    ASSERT_EQ(ZQAL_ListenerGetCount(&count), ZQAL_OK);
    EXPECT_EQ(count, 1);
    ZQALListenerInfo info;
    EXPECT_EQ(ZQAL_ListenerGetInfo(1, &info), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing audio listener\n");
    ASSERT_EQ(ZQAL_ListenerGetInfo(0, &info), ZQAL_OK);
    EXPECT_STREQ(info.name, "default");
    EXPECT_EQ(info.mask, 1u);
    EXPECT_EQ(info.index, 0);

    ASSERT_EQ(ZQAL_ListenerSetPosition(0, 1.0, 2.0, 3.0), ZQAL_OK);
    ASSERT_EQ(ZQAL_ListenerSetVelocity(0, 4.0, 5.0, 6.0), ZQAL_OK);
    ASSERT_EQ(ZQAL_ListenerSetOrientation(0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0), ZQAL_OK);
    // The twelve floats are position, velocity and orientation in that order. The setters above
    // were given 1 to 12, so element i must be i + 1.
    float data[12] = {};
    ASSERT_EQ(ZQAL_ListenerGetData(0, data), ZQAL_OK);
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(data[i], float(i + 1)) << i;
    // Only the tick passes them down.
    EXPECT_EQ(Context()->listenerPosition[0], 0.0f);
    ZQAL_Tick();
    EXPECT_EQ(Context()->listenerPosition[0], 1.0f);

    float gain = 1.0f;
    // Negative and NAN gains both become 0, and unlike the position they reach the context without
    // a tick.
    for (float bad : {-1.0f, NAN}) {
        ASSERT_EQ(ZQAL_ListenerSetGain(0, bad), ZQAL_OK);
        ASSERT_EQ(ZQAL_ListenerGetGain(0, &gain), ZQAL_OK);
        EXPECT_EQ(gain, 0.0f);
        EXPECT_EQ(Context()->listenerGain, 0.0f);
    }
    EXPECT_EQ(ZQAL_ListenerSetGain(2, 1.0f), ZQAL_NO_SUCH_INDEX);
    EXPECT_EQ(ZQAL_ListenerGetData(0, nullptr), ZQAL_NULL_ARGUMENT);

    const int32_t created = NewBus();
    // Without the layer: the missing listener and mixer come before the
    // index and handle checks.
    ZQAL_Quit();
    // Index 1 would be refused on its own, so this code shows that the missing listener is noticed
    // first.
    EXPECT_EQ(ZQAL_ListenerGetGain(1, &gain), ZQAL_NOT_INITIALISED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio listener has not been initialised\n");
    EXPECT_EQ(ZQAL_BusCreate(&count), ZQAL_NOT_INITIALISED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio mixer has not been initialised\n");
    EXPECT_EQ(ZQAL_EmitterSetBus(9, 9), ZQAL_NOT_INITIALISED);
    EXPECT_EQ(ZQAL_BusClearEffect(9, 20), ZQAL_NOT_INITIALISED);
    // Destroying without a layer succeeds whatever the handle, whereas with a running layer an
    // unknown bus is ZQAL_NO_SUCH_INDEX.
    EXPECT_EQ(ZQAL_BusDestroy(9), ZQAL_OK);
    EXPECT_EQ(ZQAL_EffectDestroy(9), ZQAL_OK);
    EXPECT_EQ(ZQAL_AudioPauseAll(), ZQAL_NOT_INITIALISED);
    EXPECT_EQ(ZQAL_AudioSetPlaybackPosition(400001, 0.0f), ZQAL_NOT_INITIALISED);
    ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    // A restarted layer's main bus is 0 again; created handles go on.
    EXPECT_EQ(Count(0), 0);
    // The handle counter survives Quit and Init, so a handle kept from before the restart does not
    // match a new bus.
    EXPECT_GT(NewBus(), created);
}

TEST_F(EmittersAndBuses, NewEmittersTakeTheGlobalListenerMaskAndOldOnesKeepTheirs) {
    const int32_t before = NewEmitter();
    ASSERT_EQ(ZQAL_ListenerSetGlobalMask(2), ZQAL_OK);
    int32_t mask = 0;
    ASSERT_EQ(ZQAL_ListenerGetGlobalMask(&mask), ZQAL_OK);
    EXPECT_EQ(mask, 2);
    const int32_t after = NewEmitter();
    ASSERT_EQ(ZQAL_EmitterGetListenerMask(after, &mask), ZQAL_OK);
    EXPECT_EQ(mask, 2);
    ASSERT_EQ(ZQAL_EmitterGetListenerMask(before, &mask), ZQAL_OK);
    EXPECT_EQ(mask, 1);

    // A sound on the emitter takes its mask, and a changed mask reaches it.
    const int32_t id = PlaySound(BufferSound(), after);
    Frame();
    EXPECT_EQ(Source(Voice(id))->listenerMask, 2u);
    // No Frame follows, so the checks below show the mask reaching both the voice and its source
    // within the call.
    ASSERT_EQ(ZQAL_EmitterSetListenerMask(after, 3), ZQAL_OK);
    EXPECT_EQ(Voice(id)->listenerMask, 3u);
    EXPECT_EQ(Source(Voice(id))->listenerMask, 3u);
}

TEST_F(EmittersAndBuses, EmitterValuesReachTheSourcesOfItsVoices) {
    const int32_t emitter = NewEmitter();
    const int32_t id = PlaySound(BufferSound(3.0), emitter);
    ALsource* source = Source(Voice(id));
    ASSERT_EQ(ZQAL_EmitterSetPosition(emitter, 10.0, 20.0, 30.0), ZQAL_OK);
    ASSERT_EQ(ZQAL_EmitterSetVelocity(emitter, 1.0, 2.0, 3.0), ZQAL_OK);
    // Still the old position: position and velocity are passed on by the Frame below, while
    // falloff and pitch act at once.
    EXPECT_EQ(source->position[0], 0.0f);
    Frame();
    EXPECT_EQ(source->position[2], 30.0f);
    EXPECT_EQ(source->velocity[1], 2.0f);

    ASSERT_EQ(ZQAL_EmitterSetFalloff(emitter, 5.0, 50.0, 2.0), ZQAL_OK);
    EXPECT_EQ(source->referenceDistance, 5.0f);
    EXPECT_EQ(source->maxDistance, 50.0f);
    EXPECT_EQ(source->rolloffFactor, 2.0f);
    ASSERT_EQ(ZQAL_EmitterSetPitch(emitter, 2.0), ZQAL_OK);
    EXPECT_EQ(source->pitch, 2.0f);
    ASSERT_EQ(ZQAL_EmitterSetPitch(emitter, -1.0), ZQAL_OK);
    // A pitch below the range is raised to the lowest allowed, 1/256 = 0.00390625.
    EXPECT_EQ(source->pitch, 0.00390625f);

    // A 500 ms fade: the source's gain moves with the ticks and lands.
    ASSERT_EQ(ZQAL_EmitterSetGain(emitter, 0.0, 500), ZQAL_OK);
    std::vector<float> gains;
    // The ticks are 16 ms apart and the first falls at 0 ms, so the 33rd comes at 32 * 16 = 512
    // ms, just past the end of the fade. With 32 the last would be at 496 ms and the gain not yet
    // 0.
    for (int32_t i = 0; i < 33; ++i) {
        Frame();
        gains.push_back(source->targetGain);
    }
    EXPECT_NEAR(gains[15], 0.5f, 0.02f);  // the tick at 240 ms
    for (size_t i = 1; i < gains.size(); ++i) EXPECT_LE(gains[i], gains[i - 1]) << i;
    EXPECT_EQ(gains.back(), 0.0f);
    // A negative gain is held at 0, and a negative time is accepted.
    ASSERT_EQ(ZQAL_EmitterSetGain(emitter, -3.0, -10), ZQAL_OK);
    float gain = 1.0f;
    ASSERT_EQ(ZQAL_EmitterGetGain(emitter, &gain), ZQAL_OK);
    EXPECT_EQ(gain, 0.0f);
    // With a time of 0 the new gain is on the source before any tick.
    ASSERT_EQ(ZQAL_EmitterSetGain(emitter, 0.5, 0), ZQAL_OK);
    EXPECT_EQ(source->targetGain, 0.5f);

    // Freeing the emitter cuts its sounds; a play on it is then refused.
    ASSERT_EQ(ZQAL_EmitterFree(emitter), ZQAL_OK);
    EXPECT_EQ(source->state, AL_STOPPED);
    EXPECT_EQ(Voice(id), nullptr);
    // Cleared so that the refused play's line is the only one compared below.
    CapturedLogLines().clear();
    EXPECT_EQ(PlaySound(BufferSound(), emitter), -1);
    EXPECT_EQ(CapturedLogLines(), std::vector<std::string>{"2:Error: Emitter 0 is inactive\n"});
}

TEST_F(EmittersAndBuses, AGainEffectInTheMainBusHalvesTheMix) {
    // The sound lasts two seconds, so it is still playing at the same level when the same sample
    // is read again with the effect in place.
    PlaySound(BufferSound(2.0, 0.5f));
    Frame();
    Frame();
    const float whole = Device()->Sample(400, 0);
    // Without this, a silent mix would pass the halving check, as 0 is half of 0.
    ASSERT_GT(whole, 0.1f);
    const double values[2] = {0.0, 0.5};
    int32_t effect = -1;
    ASSERT_EQ(ZQAL_EffectCreate(2, values, &effect), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusSetEffect(0, 0, effect), ZQAL_OK);
    Frame();
    EXPECT_FLOAT_EQ(Device()->Sample(400, 0), whole * 0.5f);
    EXPECT_FLOAT_EQ(Device()->Sample(400, 1), Device()->Sample(400, 0));
}

}  // namespace
