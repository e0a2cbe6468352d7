// Per-character typing sounds end to end through the harness on the real
// start-up, no service faked: the fixture's probe object draws, every
// frame, a text whose "[typistSoundPerChar,...]" tag sets the typist's
// sound, with one typist slow enough that each sound (the 0.1 s "snd_step")
// ends before the next character. The test audio device's mix, captured
// after each frame, holds one burst of tone per revealed character outside
// the tag's exception set.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/vm/code_interface.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace typist_sound_run_test {

VNL_VAR(draw);
VNL_VAR(probe_typist);
VNL_VAR(in);
VNL_VAR(allow_glyph_data_getter);
VNL_VAR(get_state);

// Every "x" is an exception; the last character's turn goes to the
// completion, so the sounded characters are a, b and c.
constexpr const char* kText = "[typistSoundPerChar,snd_step,1,1,x]axbxcx";
constexpr int kSounded = 3;
constexpr double kSpeed = 0.1;  // ten frames a character

vnl::Value g_typist;  // the probe's typist, for the test's own reads
std::vector<float> g_peaks;  // the mix's largest magnitude, per frame

// The probe's Create event: its typist, typing in, held by the instance.
void Create(CInstance* self, CInstance* other) {
    vnl::Frame f("typist_sound_run_test_create", self, other);
    g_typist = vnl::Call(f, vnl_self_vnl_Script_ruzovazo_typist);
    textlib::CallOn(f, g_typist, vnl_var_in, {kSpeed, 0.0});
    vnl::Set(f, vnl_var_probe_typist, g_typist);
}

void Draw(CInstance* self, CInstance* other) {
    vnl::Frame f("typist_sound_run_test_draw", self, other);
    const vnl::Value typist = vnl::Get(f, vnl_var_probe_typist);
    const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, kText);
    textlib::CallOn(f, element, vnl_var_allow_glyph_data_getter);
    textlib::CallOn(f, element, vnl_var_draw, {10.0, 10.0, typist});
}

void CapturePeak(void*) {
    auto* device = dynamic_cast<ALCdevice_test*>(zqalcGetCurrentContext()->device);
    float peak = 0;
    for (int32_t i = 0; i < 800; ++i) peak = std::max(peak, std::fabs(device->Sample(i, 0)));
    g_peaks.push_back(peak);
}

class TypistSoundRun : public textlib_fixture::TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        g_peaks.clear();
    }
    void TearDown() override {
        Harness_SetAudioFrameHook(nullptr, nullptr);
        g_typist = vnl::Value();
        TextlibRun::TearDown();
    }
    textlib_fixture::ScriptSwap create_{"vnl_Object_obj_textlib_probe_Create_0",
                                        reinterpret_cast<CompiledFunction>(&Create)};
    textlib_fixture::ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0", reinterpret_cast<CompiledFunction>(&Draw)};
};

TEST_F(TypistSoundRun, EachRevealedCharacterOutsideTheExceptionsIsHeardOnce) {
    textlib_fixture::FixtureOptions options;
    options.inlineAssets = true;
    ASSERT_TRUE(Start(options));
    Harness_SetAudioFrameHook(CapturePeak, nullptr);
    const int frames = int(6 / kSpeed) + 20;
    ASSERT_EQ(harness_.StepFrames(frames), frames);
    ASSERT_EQ(g_peaks.size(), size_t(frames));

    constexpr float kSilence = 0.001f;
    int bursts = 0;
    std::string trace;
    for (size_t i = 0; i < g_peaks.size(); ++i) {
        const bool loud = g_peaks[i] > kSilence;
        trace += loud ? '#' : '.';
        if (loud && (i == 0 || g_peaks[i - 1] <= kSilence)) ++bursts;
    }
    EXPECT_EQ(bursts, kSounded) << "frames with sound: " << trace;
    vnl::Frame f("typist_sound_run_test", nullptr, nullptr);
    EXPECT_EQ(textlib::CallOn(f, g_typist, vnl_var_get_state).Real(), 1) << "the text was typed in full";
}

}  // namespace typist_sound_run_test
