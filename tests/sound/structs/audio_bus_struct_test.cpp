// Bus structs as scripts see them: "bypass" and "gain" read from the layer
// and written through the parameter rules, the "effects" slots with their
// texts, the bus wrappers, and the release of a collected bus and its
// effects on the main thread.
#include <limits>

#include "tests/sound/structs/audio_structs_support.h"

namespace {

using BusStructs = AudioStructTest;

// RunOn hands back the "message" member of a thrown exception, and the cases below compare it
// whole, so these texts have to match the raised ones character for character.
constexpr const char* kOverwrite = "Cannot overwrite Struct.AudioBus.effects - access elements by index.";
constexpr const char* kWrongType = "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.";

// No script variable refers to the main bus here, so its survival of GC_CollectAll has to come
// from a root of its own. Handle 0 is found while the map is empty, which means the lookup answers
// for the main bus without a map entry.
TEST_F(BusStructs, TheMainBusIsMadeByTheStartAndIsARoot) {
    AudioBusStruct* bus = AudioBus_GetMain();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->GetBusHandle(), 0);
    EXPECT_EQ(bus->objectKind, OBJECT_KIND_AUDIO_BUS);
    EXPECT_STREQ(bus->className, "AudioBus");
    EXPECT_STREQ(bus->prototype->className, "AudioBusPrototype");
    EXPECT_EQ(bus->GetParameterValues(), (std::vector<double>{0, 1}));
    EXPECT_EQ(AudioBus_FindByHandle(0), bus);
    EXPECT_EQ(AudioBus_MapSize(), 0u) << "the main bus is held apart";
    GC_CollectAll();
    EXPECT_EQ(AudioBus_GetMain(), bus);
    EXPECT_EQ(Real(bus, "gain"), 1) << "still alive and answering";

    const AudioEffectParamTable table = AudioBus_GetParameterTable();
    ASSERT_EQ(table.count, 2);
    EXPECT_STREQ(table.rows[0].name, "bypass");
    EXPECT_TRUE(table.rows[0].integer);
    EXPECT_STREQ(table.rows[1].name, "gain");
    // This is the largest finite double, so gain has a minimum but in effect no upper limit.
    EXPECT_EQ(table.rows[1].maximum, 1.7976931348623157e308);
}

// The property converts to bool first; SetParameter floors after clamping.
TEST_F(BusStructs, BypassAndGainGoThroughTheirRules) {
    AudioBusStruct* bus = AudioBus_GetMain();
    struct Case {
        vnl::Value written;
        double stored;
    };
    // Written through the property, 0.7 becomes true and is stored as 1, while 0.3 becomes false
    // and is stored as 0. A plain floor would have given 0 for both.
    const Case bypass[] = {{0.7, 1}, {0.3, 0}, {true, 1}, {0.0, 0}};
    for (const Case& c : bypass) {
        Write(bus, "bypass", c.written);
        // One write has to show in three places: the value stored in the struct, the property as a
        // script reads it, and the flag on the layer's bus.
        EXPECT_EQ(bus->GetParameterValues()[0], c.stored) << c.written.Text();
        EXPECT_EQ(Read(bus, "bypass").Bool(), c.stored != 0);
        EXPECT_EQ(LayerBus(0)->IsBypassed(), c.stored != 0);
    }
    // The same 0.7 that the property turned into 1 ends at 0 here, because SetParameter does no
    // bool conversion and floors the number.
    bus->SetParameter(0, 0.7);
    EXPECT_EQ(bus->GetParameterValues()[0], 0);
    EXPECT_FALSE(Read(bus, "bypass").Bool());
    bus->SetParameter(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(bus->GetParameterValues()[1], 0) << "NaN ends at the minimum";

    Write(bus, "gain", -3.0);
    EXPECT_EQ(bus->GetParameterValues()[1], 0);
    EXPECT_EQ(Real(bus, "gain"), 0);
    Write(bus, "gain", 0.5);
    EXPECT_EQ(Real(bus, "gain"), 0.5);
    // Reads ask the layer, not the stored values.
    ZQAL_BusSetParameter(0, 1, 0.25);
    // The direct layer call goes round the struct, so the two sides now differ: the property
    // answers 0.25 and the stored value stays 0.5. Both numbers are exact in single precision, so
    // they can be compared without a tolerance.
    EXPECT_EQ(Real(bus, "gain"), 0.25);
    EXPECT_EQ(bus->GetParameterValues()[1], 0.5);
}

TEST_F(BusStructs, AnEffectInASlotMakesAndThenDestroysOneInstance) {
    AudioBusStruct* bus = AudioBus_GetMain();
    AudioEffectStruct* reverb = Audio_EffectStructCreate(kAudioEffectReverb1, nullptr);
    vnl::Value held = Hold(reverb);
    // The mixer's effect map is measured as a difference from this count, so the checks do not
    // depend on what the map already holds.
    const size_t before = EffectCount();
    EXPECT_EQ(RunOn(bus, [&](vnl::Frame& f) { vnl::SetElement(f, Var("effects"), 0, held); }), "");
    EXPECT_EQ(EffectCount(), before + 1);
    ASSERT_EQ(reverb->BoundInstances().size(), 1u);
    // The struct's list of bound ids and the layer's slot must name the same instance; later
    // parameter writes find their DSP object through that id.
    EXPECT_EQ(LayerBus(0)->Slots()[0]->GetId(), reverb->BoundInstances()[0]);
    vnl::Value read;
    RunOn(bus, [&](vnl::Frame& f) { read = vnl::GetElement(f, Var("effects"), 0); });
    EXPECT_EQ(read.Object(), reverb);

    // Writing undefined is how a script empties a slot. It must undo all of the placement: the
    // instance in the mixer, the id in the struct's list and the pointer in the layer's slot.
    EXPECT_EQ(RunOn(bus, [&](vnl::Frame& f) { vnl::SetElement(f, Var("effects"), 0, vnl::Value()); }), "");
    EXPECT_EQ(EffectCount(), before);
    EXPECT_TRUE(reverb->BoundInstances().empty());
    EXPECT_EQ(LayerBus(0)->Slots()[0], nullptr);
    RunOn(bus, [&](vnl::Frame& f) { read = vnl::GetElement(f, Var("effects"), 0); });
    EXPECT_TRUE(read.IsUndefined());
    EXPECT_EQ(output.text, "");
}

TEST_F(BusStructs, WrongUsesOfTheEffectsArrayRaiseAndChangeNothing) {
    AudioBusStruct* bus = AudioBus_GetMain();
    AudioEffectStruct* gain = Audio_EffectStructCreate(kAudioEffectGain, nullptr);
    // Slot 1 is filled before the cases run so that a refused write has something to damage. With
    // only empty slots, a setter that cleared the slot before checking the value would go
    // unnoticed.
    bus->SetEffect(1, gain);
    vnl::Value held = Hold(gain);
    const LinkRecord effects = Var("effects");
    struct Case {
        const char* what;
        std::function<void(vnl::Frame&)> run;
        const char* raised;
    };
    // The array has eight slots, 0 to 7. Index 8 is one past the end and raises, while -1 is let
    // through quietly: the read gives undefined and the write is dropped. The wrong-type cases aim
    // at the occupied slot 1. An empty expected text means that nothing is raised.
    const Case cases[] = {
        {"read [8]", [&](vnl::Frame& f) { vnl::GetElement(f, effects, 8); }, "Invalid index 8 for array of size 8."},
        {"write [8]", [&](vnl::Frame& f) { vnl::SetElement(f, effects, 8, held); },
         "Invalid index 8 for array of size 8."},
        {"assign an array", [&](vnl::Frame& f) { vnl::Set(f, effects, vnl::Array(f, {held})); }, kOverwrite},
        {"assign undefined", [&](vnl::Frame& f) { vnl::Set(f, effects, vnl::Value()); }, kOverwrite},
        {"write 5 into [1]", [&](vnl::Frame& f) { vnl::SetElement(f, effects, 1, vnl::Value(5.0)); }, kWrongType},
        {"write the bus into [1]", [&](vnl::Frame& f) { vnl::SetElement(f, effects, 1, Hold(bus)); }, kWrongType},
        {"read [-1]", [&](vnl::Frame& f) { EXPECT_TRUE(vnl::GetElement(f, effects, -1).IsUndefined()); }, ""},
        {"write [-1]", [&](vnl::Frame& f) { vnl::SetElement(f, effects, -1, held); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOn(bus, c.run), c.raised);
        EXPECT_EQ(bus->GetEffect(1), gain);
        // The refused writes to [8] and [-1] pass this same struct, so an instance made before the
        // index is checked would raise the count to 2.
        EXPECT_EQ(gain->BoundInstances().size(), 1u);
        for (int32_t slot : {0, 2, 3, 4, 5, 6, 7}) EXPECT_EQ(bus->GetEffect(slot), nullptr);
    }
}

TEST_F(BusStructs, TheWholeEffectsArrayIsACopy) {
    AudioBusStruct* bus = AudioBus_GetMain();
    AudioEffectStruct* gain = Audio_EffectStructCreate(kAudioEffectGain, nullptr);
    bus->SetEffect(2, gain);
    vnl::Value list = Read(bus, "effects");
    ASSERT_EQ(list.Kind(), VALUE_ARRAY);
    ASSERT_EQ(Array_Length(list.Raw()), 8);
    EXPECT_EQ(vnl::Index(list, 2).Object(), gain);
    EXPECT_TRUE(vnl::Index(list, 0).IsUndefined());
    RValue five{};
    RValue_InitReal(&five, 5);
    // Array_SetElement works on the returned array itself and not through the property, so the
    // number 5 is accepted here although the effects setter would raise for it. An occupied and an
    // empty slot are both overwritten, and the second read must show neither change.
    Array_SetElement(list.Raw(), &five, nullptr, 2);
    Array_SetElement(list.Raw(), &five, nullptr, 0);
    const vnl::Value again = Read(bus, "effects");
    EXPECT_EQ(vnl::Index(again, 2).Object(), gain);
    EXPECT_TRUE(vnl::Index(again, 0).IsUndefined());
    EXPECT_EQ(gain->BoundInstances().size(), 1u);
}

TEST_F(BusStructs, CreatedBusesAreListedAndCarryEmitters) {
    AudioBusStruct* bus = Audio_BusCreate();
    ASSERT_NE(bus, nullptr);
    // Handle 0 belongs to the main bus, so a created bus has to get a positive one.
    EXPECT_GT(bus->GetBusHandle(), 0);
    EXPECT_NE(LayerBus(bus->GetBusHandle()), nullptr);
    EXPECT_EQ(AudioBus_FindByHandle(bus->GetBusHandle()), bus);
    EXPECT_EQ(AudioBus_MapSize(), 1u);
    EXPECT_EQ(bus->GetParameterValues(), (std::vector<double>{0, 1}));

    const int32_t emitter = Audio_EmitterCreate();
    // A new emitter starts on the main bus, and Audio_BusClearEmitters below sends it back there
    // instead of leaving it without a bus.
    EXPECT_EQ(Audio_EmitterGetBus(emitter), AudioBus_GetMain());
    Audio_EmitterSetBus(emitter, bus);
    EXPECT_EQ(Audio_EmitterGetBus(emitter), bus);
    EXPECT_EQ(Audio_BusGetEmitterIds(bus), std::vector<int32_t>{emitter});
    Audio_BusClearEmitters(bus);
    EXPECT_EQ(Audio_EmitterGetBus(emitter), AudioBus_GetMain());
    EXPECT_TRUE(Audio_BusGetEmitterIds(bus).empty());

    Audio_BusSetParameter(bus, 1, 0.5);
    EXPECT_EQ(Audio_BusGetParameter(bus, 1), 0.5);
    // Destroying takes away the layer's bus and the map entry, but the struct stays a valid object
    // that can still be asked for its handle.
    Audio_BusDestroy(bus);
    EXPECT_EQ(LayerBus(bus->GetBusHandle()), nullptr);
    EXPECT_EQ(AudioBus_MapSize(), 0u);
    Audio_BusDestroy(AudioBus_GetMain());
    EXPECT_NE(LayerBus(0), nullptr) << "the main bus stays";
    EXPECT_EQ(output.text, "");
}

// A dropped bus leaves the map at once; its layer bus, and the instances of
// effect structs dropped with it, go at the next drain on the main thread.
TEST_F(BusStructs, ACollectedBusIsDestroyedInTheLayerAtTheNextDrain) {
    AudioBusStruct* bus = Audio_BusCreate();
    // The handle is copied out because the struct must not be touched once it has been collected;
    // the later lookups need only the number.
    const int32_t handle = bus->GetBusHandle();
    const int32_t emitter = Audio_EmitterCreate();
    Audio_EmitterSetBus(emitter, bus);
    const size_t before = EffectCount();
    bus->SetEffect(0, Audio_EffectStructCreate(kAudioEffectEQ, nullptr));
    // An equaliser counts as nine instances: itself and its eight bands.
    EXPECT_EQ(EffectCount(), before + 9);
    // The global member is the reference that keeps the bus alive. The effect struct has no
    // reference of its own from a script, so it lives only through the bus's slot.
    global->AddObjectByName("held", bus, 0);
    GC_CollectAll();
    EXPECT_EQ(AudioBus_MapSize(), 1u) << "still referenced";
    EXPECT_EQ(bus->GetEffect(0)->objectKind, OBJECT_KIND_AUDIO_EFFECT) << "kept by its bus";

    // Overwriting the member with a number drops the last script reference to the bus, and with it
    // the only path to the equaliser in slot 0.
    global->AddRealByName("held", 0, 0);
    GC_CollectAll();
    GC_CollectAll();
    EXPECT_EQ(AudioBus_MapSize(), 0u);
    EXPECT_EQ(AudioBus_FindByHandle(handle), nullptr);
    EXPECT_EQ(Audio_EmitterGetBus(emitter), nullptr) << "no struct for a bus being released";
    EXPECT_NE(LayerBus(handle), nullptr) << "not on the collector's turn";
    EXPECT_GT(AudioRelease_Pending(), 0u);
    // Audio_Tick drains the release queue. Until then the layer's bus still exists without a
    // struct, which is why the emitter's bus reads as null just above and as the main bus
    // afterwards.
    Audio_Tick();
    EXPECT_EQ(LayerBus(handle), nullptr);
    // All nine equaliser instances are gone too, since the effect struct was collected along with
    // its bus.
    EXPECT_EQ(EffectCount(), before);
    EXPECT_EQ(Audio_EmitterGetBus(emitter), AudioBus_GetMain()) << "its emitters went to the main bus";
    EXPECT_EQ(AudioRelease_Pending(), 0u);
    EXPECT_EQ(output.text, "");
}

TEST_F(BusStructs, AfterTheShutdownFreedStructsAreDroppedSilently) {
    AudioBusStruct* bus = Audio_BusCreate();
    bus->SetEffect(0, Audio_EffectStructCreate(kAudioEffectGain, nullptr));
    Audio_Quit();
    EXPECT_EQ(AudioBus_GetMain(), nullptr);
    // The shutdown detaches structs that are still alive: the handle turns to -1, so it can no
    // longer name a bus in a layer started later.
    EXPECT_EQ(bus->GetBusHandle(), -1);
    // Nothing refers to the bus from here on, so the pointer must not be used after this
    // collection. The freed structs, the drain and the second Audio_Quit all meet a stopped layer
    // and have to pass without output.
    GC_CollectAll();
    GC_CollectAll();
    AudioRelease_Drain();
    Audio_Quit();
    EXPECT_EQ(AudioRelease_Pending(), 0u);
    EXPECT_EQ(output.text, "");
}

TEST_F(BusStructs, WithoutTheLayerTheWrappersAnswerNeutrally) {
    AudioBusStruct* bus = Audio_BusCreate();
    Audio_Quit();
    // The reset puts the interface back to its state before a start, so the wrappers below take
    // the path that warns and returns a neutral answer: null, 0 or an empty list.
    Audio_ResetInterface();
    EXPECT_EQ(Audio_BusCreate(), nullptr);
    EXPECT_EQ(Audio_BusGetParameter(bus, 1), 0);
    EXPECT_TRUE(Audio_BusGetEmitterIds(bus).empty());
    EXPECT_EQ(Audio_EmitterGetBus(0), nullptr);
    for (const char* name : {"Audio_BusCreate", "Audio_BusGetParameter", "Audio_BusGetEmitterIds",
                             "Audio_EmitterGetBus"}) {
        // The output gathers the warnings of all four calls, so each name is searched for in the
        // text instead of comparing the whole.
        EXPECT_NE(output.text.find(std::string("Prevented call into an uninitialised zqal from ") + name),
                  std::string::npos)
            << name;
    }
}

}  // namespace
