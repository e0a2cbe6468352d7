// Shared set-up of the audio interface tests: captured consoles (AppTest),
// the layer's default host tables with a quiet log, the test output device,
// and the interface put back to its start values around each test.
#pragma once

#include <gtest/gtest.h>

#include "runner/audio/audio_main.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/zqal_host.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_interface.h"
#include "runner/vm/vm_error.h"
#include "tests/app/app_test_util.h"

inline ALCdevice_struct* MakeSoundTestDevice() { return new ALCdevice_test(AL_FORMAT_STEREO_FLOAT32, 48000); }

class SoundTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        AudioHostTables tables;
        static constexpr ZQALLoggerFuncs kQuiet = {[](int32_t, const char*) {}};
        tables.logger = &kQuiet;
        Audio_SetHostTables(tables);
        zqalcSetOutputFactory(MakeSoundTestDevice);
        Audio_ResetInterface();
        // Only what the test itself prints.
        output.text.clear();
        debug.text.clear();
        startup.text.clear();
        raised.clear();
    }
    void TearDown() override {
        if (Audio_LayerState() == kAudioLayerRunning) Audio_Quit();
        ZQAL_Quit();
        Audio_FreeReturnedGroupImages();
        Audio_ResetInterface();
        zqalcSetOutputFactory(nullptr);
        Audio_SetHostTables(AudioHostTables{});
        g_VMErrorState = VMErrorState{};
        AppTest::TearDown();
    }
};
