// Effects in the mixer's bus stage on the test device, driven by the layer's
// tick: a reverb in the main bus leaves a tail after a click ends.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/audio/delay_effects.h"
#include "tests/audio/audio_layer_support.h"

namespace {

TEST_F(AudioLayer, AReverbInTheMainBusRingsAfterAClickEnds) {
    const double values[4] = {0.0, 0.8, 0.3, 1.0};
    const OutputFormat format = AudioMixer_FormatOf(Device());
    std::shared_ptr<AudioEffect> reverb = AudioEffect_Create(5, values, &format);
    AudioMixer_GetCurrent()->mainBus->Slots()[0] = reverb;
    Play(BufferSound(0.002, 0.8f));  // 96 frames; the shortest comb is 1215
    for (int i = 0; i < 3; ++i) Frame(1024);
    double tail = 0.0;
    for (int32_t frame = 0; frame < 1024; ++frame) tail += std::fabs(Device()->Sample(frame, 0));
    EXPECT_GT(tail, 0.01);
    // Without the reverb the same click is silent by then.
    AudioMixer_GetCurrent()->mainBus->Slots()[0].reset();
    Play(BufferSound(0.002, 0.8f));
    for (int i = 0; i < 3; ++i) Frame(1024);
    for (int32_t frame = 0; frame < 1024; ++frame) ASSERT_EQ(Device()->Sample(frame, 0), 0.0f) << frame;
}

}  // namespace
