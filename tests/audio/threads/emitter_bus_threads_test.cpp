// Buses, effect slots and emitter routes changed through the layer's
// interface while the silent device's thread mixes on the real clock (under
// ThreadSanitizer and AddressSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runner/audio/audio_bus.h"
#include "runner/audio/audio_emitter.h"
#include "tests/audio/audio_layer_support.h"

namespace {

// Each round builds a bus, an emitter and an effect, routes a playing sound through them and takes
// them apart again, with the device's own thread mixing throughout. Ticks fall both while the
// route is whole and after the bus is gone. When the time is up, the number of emitters on bus 0
// must match the engine's size figure and the mixer's bus list must be empty.
class EmitterBusThreads : public SilentDeviceLayer {};

TEST_F(EmitterBusThreads, RoutesSlotsAndBusesChangeWhileTheDeviceMixes) {
    ASSERT_NE(Context()->device->thread, nullptr);
    const int32_t sound = BufferSound(0.5, 0.25f);
    const double gainValues[2] = {0.0, 0.5};
    const double eqValues[1] = {0.0};
    const double filterValues[4] = {0.0, 800.0, 1.0, 1.0};
    int32_t eq = -1, filter = -1;
    ASSERT_EQ(ZQAL_EffectCreate(10, eqValues, &eq), ZQAL_OK);
    ASSERT_EQ(ZQAL_EffectCreate(4, filterValues, &filter), ZQAL_OK);
    ASSERT_EQ(ZQAL_BusSetEffect(0, 7, eq), ZQAL_OK);

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int32_t round = 0; std::chrono::steady_clock::now() < end; ++round) {
        int32_t bus = -1, emitter = -1, effect = -1;
        ASSERT_EQ(ZQAL_BusCreate(&bus), ZQAL_OK);
        ASSERT_EQ(ZQAL_EmitterCreate(&emitter), ZQAL_OK);
        ASSERT_EQ(ZQAL_EffectCreate(2, gainValues, &effect), ZQAL_OK);
        ASSERT_EQ(ZQAL_BusSetEffect(bus, round % 8, effect), ZQAL_OK);
        // The handle is destroyed while the effect is still set on the bus. The slot is cleared
        // only after the sleep, which leaves the device thread time to mix in between.
        ASSERT_EQ(ZQAL_EffectDestroy(effect), ZQAL_OK);
        PlaySound(sound, emitter);
        ASSERT_EQ(ZQAL_EmitterSetBus(emitter, bus), ZQAL_OK);
        ASSERT_EQ(ZQAL_EmitterSetGain(emitter, 0.5, 20), ZQAL_OK);
        ASSERT_EQ(ZQAL_EmitterSetPosition(emitter, double(round % 7), 0.0, 0.0), ZQAL_OK);
        ASSERT_EQ(ZQAL_BusSetParameter(bus, round % 2, 0.75), ZQAL_OK);
        // Three and eight share no factor, so within 24 rounds each band gets both the filter and
        // -1: band 0 gets the filter in round 0 and -1 in round 8.
        ASSERT_EQ(ZQAL_EffectSetBand(eq, round % 8, round % 3 == 0 ? filter : -1), ZQAL_OK);
        ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ASSERT_EQ(ZQAL_BusClearEffect(bus, round % 8), ZQAL_OK);
        // Even rounds empty the bus before destroying it; odd rounds destroy it with the emitter
        // still routed there, so both ways of losing a bus are run.
        const int32_t cleared = round % 2 == 0 ? ZQAL_BusClearEmitters(bus) : ZQAL_OK;
        ASSERT_EQ(cleared, ZQAL_OK);
        ASSERT_EQ(ZQAL_BusDestroy(bus), ZQAL_OK);
        // Two rounds in three leave their emitter unfreed, so the closing count includes emitters
        // whose bus was destroyed under them.
        const int32_t freed = round % 3 == 0 ? ZQAL_EmitterFree(emitter) : ZQAL_OK;
        ASSERT_EQ(freed, ZQAL_OK);
        ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    }
    int32_t count = -1;
    ASSERT_EQ(ZQAL_BusGetNumEmitters(0, &count), ZQAL_OK);
    int32_t maxIndex = 0, size = 0, active = 0;
    ASSERT_EQ(ZQAL_EngineGetNumEmitters(&maxIndex, &size, &active), ZQAL_OK);
    EXPECT_EQ(count, size);
    EXPECT_TRUE(AudioMixer_GetCurrent()->buses.empty());
}

}  // namespace
