// Effect structs as scripts see them: creation with initial values, the
// parameter rules of the property setters, the filter frequency rule, the
// equaliser's bands, and how placements in bus slots make, update and
// destroy DSP instances.
#include <cmath>
#include <limits>

#include "tests/sound/structs/audio_structs_support.h"

namespace {

using EffectStructs = AudioStructTest;

TEST_F(EffectStructs, EveryTypeHasItsClassAndOnlyTypesZeroToElevenExist) {
    // The position in this list is the type number, so the order matters: index 2 is GainEffect
    // and index 10 is EQEffect.
    const char* const names[] = {"BitcrusherEffect", "DelayEffect", "GainEffect",    "HPF2Effect",
                                 "LPF2Effect",       "Reverb1Effect", "TremoloEffect", "PeakEQEffect",
                                 "HiShelfEffect",    "LoShelfEffect", "EQEffect",      "CompressorEffect"};
    for (int32_t type = 0; type < 12; ++type) {
        SCOPED_TRACE(names[type]);
        AudioEffectStruct* a = Audio_EffectStructCreate(type, nullptr);
        // The second struct of the same type is there to show that both share one prototype object
        // instead of each getting its own.
        AudioEffectStruct* b = Audio_EffectStructCreate(type, nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->objectKind, OBJECT_KIND_AUDIO_EFFECT);
        EXPECT_STREQ(a->className, names[type]);
        ASSERT_NE(a->prototype, nullptr);
        EXPECT_EQ(a->prototype, b->prototype);
        EXPECT_EQ(std::string(a->prototype->className), std::string(names[type]) + "Prototype");
        const vnl::Value typeValue = Read(a, "type");
        EXPECT_EQ(typeValue.Kind(), VALUE_INT32);
        EXPECT_EQ(typeValue.Real(), type);
        const AudioEffectParamTable table = a->ParameterTable();
        for (int32_t i = 0; i < table.count; ++i) EXPECT_TRUE(Object_HasProperty(a, table.rows[i].name));
    }
    // The numbers just outside the range, 12 and -1, and one far outside give null without any
    // message, as the empty output confirms.
    for (int32_t type : {12, -1, 1000}) EXPECT_EQ(Audio_EffectStructCreate(type, nullptr), nullptr) << type;
    EXPECT_EQ(output.text, "");
}

TEST_F(EffectStructs, ABitcrusherStartsAtItsDefaultsInSinglePrecision) {
    AudioEffectStruct* crusher = Audio_EffectStructCreate(kAudioEffectBitcrusher, nullptr);
    EXPECT_EQ(Real(crusher, "gain"), 1);
    EXPECT_EQ(Real(crusher, "factor"), 20);
    EXPECT_EQ(Real(crusher, "resolution"), 8);
    // The default 0.8 is held in single precision and widened to double when read, which gives
    // 0.800000011920929. The comparison is exact, so a literal 0.8 would fail.
    EXPECT_EQ(Real(crusher, "mix"), 0.800000011920929);
    const vnl::Value bypass = Read(crusher, "bypass");
    EXPECT_EQ(bypass.Kind(), VALUE_BOOL);
    EXPECT_FALSE(bypass.Bool());
    // Creating a struct makes no DSP instance; that happens when it is placed in a bus slot.
    EXPECT_TRUE(crusher->BoundInstances().empty());
}

TEST_F(EffectStructs, InitialValuesComeFromTheStructAndItsPrototypeChain) {
    ZQObjectBase* base = Values({{"mix", 0.25}});
    ZQObjectBase* values = Values({{"factor", 7.9}, {"gain", -4}});
    values->prototype = base;
    // The prototype field is assigned directly, so the collector has to be told of the new
    // reference from values to base by hand.
    GC_WriteBarrier(values, base);
    AudioEffectStruct* crusher = Audio_EffectStructCreate(kAudioEffectBitcrusher, values);
    EXPECT_EQ(Real(crusher, "factor"), 7) << "an integer parameter is floored";
    EXPECT_EQ(Real(crusher, "gain"), 0) << "raised to the minimum";
    EXPECT_EQ(Real(crusher, "mix"), 0.25) << "from the prototype";
    // Neither the struct nor its prototype has this member, so the type's default stays.
    EXPECT_EQ(Real(crusher, "resolution"), 8);

    // Members of other kinds are converted; another effect struct's
    // properties are read through their getters.
    ZQObjectBase* texts = Values({});
    texts->AddStringByName("size", "0.25", PROPERTY_ALL);
    EXPECT_EQ(Real(Audio_EffectStructCreate(kAudioEffectReverb1, texts), "size"), 0.25);
    AudioEffectStruct* reverb = Audio_EffectStructCreate(kAudioEffectReverb1, nullptr);
    Write(reverb, "damp", 0.5);
    Write(reverb, "bypass", true);
    // An effect struct passed as the initial values acts as a template: the new struct takes over
    // the current parameter values, including the bypass flag.
    AudioEffectStruct* copy = Audio_EffectStructCreate(kAudioEffectReverb1, reverb);
    EXPECT_EQ(Real(copy, "damp"), 0.5);
    EXPECT_EQ(Real(copy, "size"), Real(reverb, "size"));
    EXPECT_TRUE(Read(copy, "bypass").Bool());
}

TEST_F(EffectStructs, PropertyWritesAreRoundedAndClampedToTheTable) {
    struct Case {
        int32_t type;
        const char* name;
        vnl::Value written;
        double stored;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rounding to single precision comes before clamping, and two kinds of case show it. 1e300
    // lies below the double maximum, yet it overflows to infinity as a float and is then clamped
    // to that maximum. A threshold of 0 is raised to exactly 0.001, not to the float nearest to
    // it, because the limit itself is not rounded afterwards. Integer parameters are floored, so
    // 20.7 gives 20 and 3.9 gives 3.
    const Case cases[] = {
        {kAudioEffectBitcrusher, "factor", 150.0, 100},
        {kAudioEffectBitcrusher, "factor", 20.7, 20},
        {kAudioEffectBitcrusher, "resolution", 1.0, 2},
        {kAudioEffectBitcrusher, "mix", 0.1, 0.10000000149011612},
        {kAudioEffectBitcrusher, "mix", nan, 0},
        {kAudioEffectBitcrusher, "gain", 1e300, std::numeric_limits<double>::max()},
        {kAudioEffectDelay, "time", "2.5", 2.5},
        {kAudioEffectTremolo, "shape", 3.9, 3},
        {kAudioEffectCompressor, "threshold", 0.0, 0.001},
        {kAudioEffectCompressor, "ratio", 0.5, 1},
        {kAudioEffectPeakEQ, "gain", 0.0, 0.000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.written.Text());
        // Each case gets a new struct, so a value left by an earlier write cannot make a later
        // case pass.
        AudioEffectStruct* effect = Audio_EffectStructCreate(c.type, nullptr);
        Write(effect, c.name, c.written);
        EXPECT_EQ(Real(effect, c.name), c.stored);
    }
}

TEST_F(EffectStructs, BypassIsABoolStoredAsOneOrZero) {
    AudioEffectStruct* gain = Audio_EffectStructCreate(kAudioEffectGain, nullptr);
    Write(gain, "bypass", 5.0);
    EXPECT_TRUE(Read(gain, "bypass").Bool());
    // Row 0 of the table is bypass. The 5 was turned into true first, so the stored number is 1
    // and not the written value.
    EXPECT_EQ(gain->ParameterValue(0), 1);
    Write(gain, "bypass", 0.0);
    EXPECT_FALSE(Read(gain, "bypass").Bool());
    EXPECT_EQ(gain->ParameterValue(0), 0);
}

TEST_F(EffectStructs, ReadOnlyAndScalarPropertiesRefuseWrongUse) {
    AudioEffectStruct* gain = Audio_EffectStructCreate(kAudioEffectGain, nullptr);
    // RunOn returns the raised message, so indexing a scalar property must raise exactly this
    // text.
    EXPECT_EQ(RunOn(gain, [](vnl::Frame& f) { vnl::GetElement(f, Var("gain"), 0); }),
              "trying to index a property which is not an array");
    // Whatever this write returns is ignored; what counts is that type still reads as before.
    RunOn(gain, [](vnl::Frame& f) { vnl::Set(f, Var("type"), vnl::Value(3.0)); });
    EXPECT_EQ(Read(gain, "type").Real(), kAudioEffectGain) << "type has no setter";
}

// The frequency of the five filters: at most 0.45 times the output rate
// (no table maximum), at least 10; at creation and on every write.
TEST_F(EffectStructs, TheFilterFrequencyFollowsTheOutputRate) {
    // At 48,000 Hz the limit is 0.45 * 48000 = 21600, so 30000 is already cut down while the
    // struct is being created.
    AudioEffectStruct* at48 = Audio_EffectStructCreate(kAudioEffectLPF2, Values({{"cutoff", 30000}}));
    EXPECT_EQ(Real(at48, "cutoff"), 21600);
    Write(at48, "cutoff", 5.0);
    EXPECT_EQ(Real(at48, "cutoff"), 10);
    Write(at48, "cutoff", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(Real(at48, "cutoff"), 10);

    // The limit moves with the device: 0.45 * 44100 = 19845. RestartAt puts the static device rate
    // back to 48000 once the layer has started, so later tests are not affected.
    RestartAt(44100);
    for (int32_t type : {kAudioEffectHPF2, kAudioEffectLPF2, kAudioEffectPeakEQ, kAudioEffectHiShelf,
                         kAudioEffectLoShelf}) {
        // The two pass filters call the parameter "cutoff" and the other three call it "freq".
        // Both names are supplied so that one struct serves all five types, and the name a type
        // does not have is ignored.
        AudioEffectStruct* filter = Audio_EffectStructCreate(type, Values({{"freq", 30000}, {"cutoff", 30000}}));
        // This relies on the numbering of the types: HPF2 and LPF2 come before the peak and shelf
        // types.
        const char* name = type <= kAudioEffectLPF2 ? "cutoff" : "freq";
        EXPECT_EQ(Real(filter, name), 19845) << type;
        Write(filter, name, 20000.0);
        EXPECT_EQ(Real(filter, name), 19845) << type;
        Write(filter, name, 300.0);
        EXPECT_EQ(Real(filter, name), 300) << type;
    }
    AudioEffectStruct* kept = Audio_EffectStructCreate(kAudioEffectLPF2, nullptr);
    // No layer, no device: 48,000 Hz is assumed.
    Audio_Quit();
    // The struct was made on a 44,100 Hz device, but the limit is worked out anew at each write,
    // so it is now 0.45 * 48000 = 21600 and no longer 19845.
    Write(kept, "cutoff", 30000.0);
    EXPECT_EQ(Real(kept, "cutoff"), 21600);
}

TEST_F(EffectStructs, AnEqualiserBuildsItsEightBands) {
    const char* const bands[] = {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"};
    // These run in parallel with the band names and are type numbers: 3 is HPF2, 9 LoShelf, 7
    // PeakEQ, 8 HiShelf and 4 LPF2.
    const int32_t types[] = {3, 9, 7, 7, 7, 7, 8, 4};
    struct Case {
        const char* what;
        ZQObjectBase* values;
        double gains[6];  // loshelf, eq1 to eq4, hishelf
    };
    // Passing no struct and passing an empty one are different requests. Without a struct, three
    // bands start with a gain given in decibels as 10^(dB/20): 12 dB is about 3.98 for loshelf,
    // -24 dB about 0.063 for eq1 and 18 dB about 7.94 for hishelf. With an empty struct, all six
    // gains are 1.
    const Case cases[] = {
        {"no initial values", nullptr,
         {std::pow(10.0, 12 / 20.0), std::pow(10.0, -24 / 20.0), 1, 1, 1, std::pow(10.0, 18 / 20.0)}},
        {"an empty struct", Values({}), {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioEffectStruct* eq = Audio_EffectStructCreate(kAudioEffectEQ, c.values);
        for (int32_t b = 0; b < 8; ++b) {
            ZQObjectBase* band = Read(eq, bands[b]).Object();
            ASSERT_NE(band, nullptr) << bands[b];
            EXPECT_EQ(static_cast<AudioEffectStruct*>(band)->EffectType(), types[b]);
        }
        // The index is shifted by one because the first and last bands, locut and hicut, have no
        // gain to compare.
        for (int32_t g = 0; g < 6; ++g) EXPECT_EQ(Real(Read(eq, bands[g + 1]).Object(), "gain"), c.gains[g]) << g;
        // The outer two values are the lowest and highest frequencies the filter rule allows at
        // 48,000 Hz.
        const double frequencies[] = {10, 200, 500, 1000, 2000, 3000, 5000, 21600};
        for (int32_t b = 0; b < 8; ++b) {
            EXPECT_EQ(Real(Read(eq, bands[b]).Object(), b == 0 || b == 7 ? "cutoff" : "freq"), frequencies[b]);
        }
        EXPECT_EQ(Real(Read(eq, "locut").Object(), "q"), 1);
        EXPECT_EQ(Real(Read(eq, "hicut").Object(), "q"), 1);
    }

    // A band member that is a struct gives the band its values; the band's
    // own defaults fill the rest.
    ZQObjectBase* given = Values({});
    // Only freq is given for eq1, so q and gain come from the peak filter's own defaults. That
    // gain is 0.01 in single precision, which differs from the 1 that the equaliser gives a band
    // missing from the struct.
    given->AddObjectByName("eq1", Values({{"freq", 250}}), PROPERTY_ALL);
    given->AddRealByName("eq2", 5, PROPERTY_ALL);
    AudioEffectStruct* eq = Audio_EffectStructCreate(kAudioEffectEQ, given);
    ZQObjectBase* eq1 = Read(eq, "eq1").Object();
    EXPECT_EQ(Real(eq1, "freq"), 250);
    EXPECT_EQ(Real(eq1, "q"), 1);
    EXPECT_EQ(Real(eq1, "gain"), 0.009999999776482582);
    EXPECT_EQ(Real(Read(eq, "eq2").Object(), "freq"), 1000) << "a number is no band";

    // The bands are read-only.
    RunOn(eq, [&](vnl::Frame& f) { vnl::Set(f, Var("eq1"), vnl::Value(1.0)); });
    // Comparing the object pointer shows that the write neither replaced the band nor put a copy
    // in its place.
    EXPECT_EQ(Read(eq, "eq1").Object(), eq1);
}

TEST_F(EffectStructs, OneStructInTwoSlotsUpdatesBothInstances) {
    AudioBusStruct* bus = AudioBus_GetMain();
    ASSERT_NE(bus, nullptr);
    AudioEffectStruct* gain = Audio_EffectStructCreate(kAudioEffectGain, nullptr);
    const size_t before = EffectCount();
    bus->SetEffect(0, gain);
    bus->SetEffect(3, gain);
    ASSERT_EQ(gain->BoundInstances().size(), 2u);
    EXPECT_EQ(EffectCount(), before + 2);
    // The ids are copied out because the struct's list shrinks when a slot is cleared. They are in
    // the order of placement, so first belongs to slot 0 and second to slot 3.
    const int32_t first = gain->BoundInstances()[0], second = gain->BoundInstances()[1];
    Write(gain, "bypass", true);
    EXPECT_TRUE(Instance(first)->IsBypassed());
    EXPECT_TRUE(Instance(second)->IsBypassed());

    bus->SetEffect(0, nullptr);
    // Clearing slot 0 must remove only that slot's instance; the one in slot 3 stays bound and
    // goes on receiving parameter writes.
    EXPECT_EQ(gain->BoundInstances(), std::vector<int32_t>{second});
    EXPECT_EQ(Instance(first), nullptr) << "destroyed";
    Write(gain, "bypass", false);
    EXPECT_FALSE(Instance(second)->IsBypassed());
    EXPECT_EQ(bus->GetEffect(3), gain);

    // The struct a slot already holds, assigned again: a fresh instance.
    bus->SetEffect(3, gain);
    // The old instance is released in the same assignment, so the struct still has one id and the
    // mixer's count stays at one above the start. Any id remembered from before is stale.
    ASSERT_EQ(gain->BoundInstances().size(), 1u);
    EXPECT_NE(gain->BoundInstances()[0], second);
    EXPECT_EQ(EffectCount(), before + 1);
    EXPECT_EQ(output.text, "");
}

TEST_F(EffectStructs, AnInstanceIsMadeFromTheCurrentValues) {
    AudioEffectStruct* gain = Audio_EffectStructCreate(kAudioEffectGain, nullptr);
    // The write comes before the placement, when there is no instance to update, so the flag can
    // reach the DSP object only if creation copies the stored values.
    Write(gain, "bypass", true);
    AudioBus_GetMain()->SetEffect(1, gain);
    EXPECT_TRUE(Instance(gain->BoundInstances()[0])->IsBypassed());
}

// Placing and clearing an equaliser takes its band instances with it, so
// the mixer's effect map does not grow.
TEST_F(EffectStructs, AnEqualisersBandInstancesGoWithIt) {
    AudioBusStruct* bus = AudioBus_GetMain();
    AudioEffectStruct* eq = Audio_EffectStructCreate(kAudioEffectEQ, nullptr);
    // Member reads give the base object type; the cast holds because the bands of an equaliser are
    // effect structs themselves.
    auto* eq1 = static_cast<AudioEffectStruct*>(Read(eq, "eq1").Object());
    const size_t before = EffectCount();
    bus->SetEffect(0, eq);
    EXPECT_EQ(EffectCount(), before + 9);
    EXPECT_EQ(eq1->BoundInstances().size(), 1u);
    Write(eq1, "bypass", true);
    EXPECT_TRUE(Instance(eq1->BoundInstances()[0])->IsBypassed()) << "a band change reaches its instance";
    // Repeating the cycle makes a leak add up: if the eight band instances stayed behind, five
    // rounds would leave 40 of them. Each round ends with the equaliser placed again, which is why
    // nine extra instances are expected after the loop.
    for (int round = 0; round < 5; ++round) {
        bus->SetEffect(0, nullptr);
        EXPECT_EQ(EffectCount(), before);
        EXPECT_TRUE(eq1->BoundInstances().empty());
        bus->SetEffect(0, eq);
    }
    EXPECT_EQ(EffectCount(), before + 9);
    bus->SetEffect(0, nullptr);
    EXPECT_EQ(EffectCount(), before);
}

TEST_F(EffectStructs, WithoutAMixerAPlacementBindsNothing) {
    AudioEffectStruct* eq = Audio_EffectStructCreate(kAudioEffectEQ, nullptr);
    // The failure has to arrive as text in the output, where the last check looks for it, and not
    // as an exception that would end the test early.
    Audio_SetThrowOnError(false);
    // The layer is stopped directly instead of through Audio_Quit, so the struct stays usable
    // while the mixer beneath it is gone.
    ZQAL_Quit();
    // With no mixer there is no id to give, so the answer is -1, and neither the equaliser nor its
    // bands may record that as a bound instance.
    EXPECT_EQ(eq->CreateInstance(), -1);
    EXPECT_TRUE(eq->BoundInstances().empty());
    EXPECT_TRUE(static_cast<AudioEffectStruct*>(Read(eq, "locut").Object())->BoundInstances().empty());
    EXPECT_NE(output.text.find("Audio mixer has not been initialised"), std::string::npos) << output.text;
}

TEST_F(EffectStructs, NoAudioMakesNoStructsAndSaysNothing) {
    Audio_Quit();
    Audio_ResetInterface();
    // The option has to be set after the reset and before Audio_Init, which reads it at the start.
    // TearDown resets the command line options, so it does not reach other tests.
    g_CommandLineOptions.noAudio = true;
    Audio_Init();
    EXPECT_EQ(Audio_EffectStructCreate(kAudioEffectGain, nullptr), nullptr);
    EXPECT_EQ(AudioBus_GetMain(), nullptr);
    EXPECT_EQ(Audio_BusCreate(), nullptr);
    EXPECT_EQ(output.text, "");
}

TEST_F(EffectStructs, BeforeTheStartTheWrapperWarns) {
    Audio_Quit();
    Audio_ResetInterface();
    // Here Audio_Init is not called again after the reset. The result is null as with audio
    // switched off, but this time a warning names the wrapper, because a call before the start is
    // a mistake in the order of calls and not a chosen setting.
    EXPECT_EQ(Audio_EffectStructCreate(kAudioEffectGain, nullptr), nullptr);
    EXPECT_NE(output.text.find("Warning: Prevented call into an uninitialised zqal from Audio_EffectStructCreate\n"),
              std::string::npos)
        << output.text;
}

}  // namespace
