// A script runtime with the collector and the audio layer running on a test
// output device, for the bus and effect structs: helpers that read and write
// their properties as compiled code does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runner/audio/audio_bus.h"
#include "runner/audio/audio_main.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/device/al_codes.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/zqal_host.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/sound/audio_bus_struct.h"
#include "runner/sound/audio_effect_struct.h"
#include "runner/sound/audio_interface.h"
#include "runner/sound/audio_release_queue.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/authoring.h"
#include "tests/vm/vm_test_support.h"

class AudioStructTest : public VMTest {
protected:
    void SetUp() override {
        Object_ForgetPrototypes();
        VMTest::SetUp();
        ScriptObject_InstallValueHooks();
        AudioHostTables tables;
        static constexpr ZQALLoggerFuncs kQuiet = {[](int32_t, const char*) {}};
        tables.logger = &kQuiet;
        Audio_SetHostTables(tables);
        zqalcSetOutputFactory(Factory());
        Audio_ResetInterface();
        Audio_Init();
        ASSERT_EQ(Audio_LayerState(), kAudioLayerRunning);
        output.text.clear();
    }
    void TearDown() override {
        if (Audio_LayerState() == kAudioLayerRunning) Audio_Quit();
        ZQAL_Quit();
        Audio_ResetInterface();
        zqalcSetOutputFactory(nullptr);
        Audio_SetHostTables(AudioHostTables{});
        CommandLine_ResetOptions();
        VMTest::TearDown();
        ScriptObject_RemoveValueHooks();
    }

    // The output device of the test: stereo float at the rate.
    static inline int32_t deviceRate = 48000;
    static ALCOutputFactory Factory() {
        return [] { return static_cast<ALCdevice_struct*>(new ALCdevice_test(AL_FORMAT_STEREO_FLOAT32, deviceRate)); };
    }
    // Restarts the layer on a device of another rate.
    static void RestartAt(int32_t rate) {
        Audio_Quit();
        Audio_ResetInterface();
        deviceRate = rate;
        Audio_Init();
        deviceRate = 48000;
    }

    static vnl::Value Hold(ZQObjectBase* object) {
        vnl::Value value;
        if (object != nullptr) RValue_InitObject(value.Raw(), object);
        return value;
    }
    static LinkRecord Var(const char* name) { return LinkRecord{name, Variable_FindOrAddName(name), 0}; }

    // Member reads and writes by name.
    static vnl::Value Read(ZQObjectBase* object, const char* name) { return vnl::Member(Hold(object), Var(name)); }
    static void Write(ZQObjectBase* object, const char* name, const vnl::Value& value) {
        vnl::SetMember(Hold(object), Var(name), value);
    }
    static double Real(ZQObjectBase* object, const char* name) { return Read(object, name).Real(); }

    // Runs code with self the object; the raised message, or "".
    static std::string RunOn(ZQObjectBase* object, const std::function<void(vnl::Frame&)>& body) {
        vnl::Value held = Hold(object);
        vnl::Frame f("gml_Script_audio_structs", nullptr, nullptr);
        try {
            vnl::With(f, held, [&] { body(f); });
        } catch (const ScriptException& thrown) {
            return Text(ZQVNLException_Member(thrown.Value(), "message"));
        }
        return "";
    }

    // A plain struct with real members.
    static ZQObjectBase* Values(std::initializer_list<std::pair<const char*, double>> members) {
        vnl::Value made = vnl::Struct();
        ZQObjectBase* object = made.Raw()->obj;
        for (const auto& [name, value] : members) object->AddRealByName(name, value, PROPERTY_ALL);
        return object;
    }

    static size_t EffectCount() { return AudioMixer_GetCurrent()->effects.size(); }
    static std::shared_ptr<AudioEffect> Instance(int32_t id) {
        return AudioMixer_FindEffect(AudioMixer_GetCurrent(), id);
    }
    static MixBus* LayerBus(int32_t handle) { return AudioMixer_FindBus(AudioMixer_GetCurrent(), handle); }
};
