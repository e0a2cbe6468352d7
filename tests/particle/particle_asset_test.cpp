// Particle-system assets through their operations: instantiation (emitters
// in reverse order, bursts at once or after their delay), bursts of an
// asset into a system, particle_add's struct reading with every message
// pattern and its clean-up on failure, deletion, and the info structs of
// assets and systems.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/lib/random.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_asset_tables.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_type.h"
#include "runner/vm/script_object.h"
#include "tests/support/script_runtime.h"
#include "tests/support/text_console.h"

namespace {

// Builds script structs in memory, hands them to the particle asset functions and checks the
// tables, live systems and info structs that result. Struct assembles the arguments, the fixture
// either appends assets straight to the tables or goes through ParticleSystemAsset_FromStruct, and
// Get and NameOf read the info structs back. The tests share process-wide state: the particle
// tables, the output console, the raise hook and the random generator. SetUp therefore prepares
// all of these before it creates the common particle type, and TearDown puts the console and the
// hook back.
constexpr uint32_t kRefType = 0x4000010, kRefSprite = 0x1000001, kRefEmitter = 0x4000008;

// A struct value under construction; members are added in call order.
class Struct {
public:
    Struct() { Value_NewScriptStruct(&value_); }
    ~Struct() { RValue_Free(&value_); }
    // Each wrapper frees its value when it goes out of scope, so a copied wrapper would free the
    // same value a second time.
    Struct(const Struct&) = delete;
    Struct& operator=(const Struct&) = delete;
    Struct& Real(const char* name, double v) { return Set(name, RValue_MakeReal(v)); }
    // particle_add refuses an int32 where it wants a number, so whole values meant to be accepted
    // go through Real. Int serves the cases that must fail.
    Struct& Int(const char* name, int32_t v) { return Set(name, RValue_MakeInt32(v)); }
    Struct& Bool(const char* name, bool v) {
        RValue b;
        RValue_InitBool(&b, v);
        return Set(name, b);
    }
    Struct& Text(const char* name, const char* text) {
        value_.obj->AddStringByName(name, text, 0);
        return *this;
    }
    // A negative index passes through the unsigned cast: -1 is stored as 0xFFFFFFFF and reads back
    // as -1 when taken as an int32.
    Struct& Ref(const char* name, uint32_t type, int32_t index) {
        value_.obj->AddRefByName(name, RValue_MakeRef(type, uint32_t(index)), 0);
        return *this;
    }
    // The nested struct is shared and not copied, so members added to s later also show up through
    // this struct.
    Struct& Object(const char* name, const Struct& s) { return Set(name, s.value_); }
    // An array of the structs (or of reals where a struct is null).
    Struct& Array(const char* name, const std::vector<const Struct*>& elements) {
        RValue array;
        // Zero reals give an empty array, which the loop then grows in element order. The position
        // in the vector is thus the index that the error messages quote.
        Array_FromReals(&array, nullptr, 0);
        for (const Struct* s : elements) {
            if (s != nullptr) {
                Array_PushValue(&array, &s->value_);
            } else {
                // The null element becomes the number 1, which lets a test put something other
                // than a struct into an array of emitters.
                const RValue real = RValue_MakeReal(1);
                Array_PushValue(&array, &real);
            }
        }
        // The member has to be set before the local array is freed, since Set reads the array it
        // is given.
        Set(name, array);
        RValue_Free(&array);
        return *this;
    }
    RValue& Value() { return value_; }

private:
    // Adding a name that is already present replaces its value. The refusal cases rely on this
    // when they overwrite a good emitters or parttype member with a bad one.
    Struct& Set(const char* name, const RValue& v) {
        value_.obj->AddRValueByName(name, &v, 0);
        return *this;
    }
    RValue value_;
};

// Reading an info struct back.
const RValue* Get(const RValue& s, const char* name) {
    // A failed EXPECT does not stop the function, so the kind is tested again before obj is used.
    // Anything but an object gives a null pointer.
    EXPECT_EQ(RValue_Kind(&s), VALUE_OBJECT);
    return RValue_Kind(&s) == VALUE_OBJECT ? s.obj->FindMemberByName(name) : nullptr;
}
// A name that holds no string reads as an empty string, which is how a system whose asset was
// deleted is recognised.
std::string NameOf(const RValue& s) { return RValue_GetStringOrEmpty(Get(s, "name")); }

class ParticleAssets : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptRuntime_Start();
        // The old console pointer is kept because console_ is a member and dies with the fixture.
        // Leaving the global pointing at it would break whatever prints after the test.
        saved_ = g_pOutputConsole;
        g_pOutputConsole = &console_;
        savedRaise_ = Core_RaiseErrorHook();
        // The list is static and outlives each test, so messages of an earlier test have to be
        // dropped here.
        raised().clear();
        // The lambda captures nothing, so it can only reach a static list. It records the message
        // and returns, which means the code that raised carries on and must clean up and leave by
        // itself.
        Core_SetRaiseErrorHook([](const char* message) { raised().emplace_back(message); });
        Particles_Init();
        // A fixed seed makes the random draws of a test the same on every run.
        Random_Seed16(0);
        // The type is made after Particles_Init so that it belongs to the fresh tables. AddEmitter
        // gives it to each emitter asset, and ExistingTypes counts it too.
        type_ = ParticleType_Create();
    }
    void TearDown() override {
        // Particle state is set up afresh while the test's own hook and console are still in
        // place, so the next user does not start from this test's assets and systems.
        Particles_Init();
        Core_SetRaiseErrorHook(savedRaise_);
        g_pOutputConsole = saved_;
    }
    static std::vector<std::string>& raised() {
        static std::vector<std::string> messages;
        return messages;
    }

    // An emitter asset in the table; answers its index.
    int32_t AddEmitter(const char* name, int32_t mode, float number, double delay = 0) {
        auto e = std::make_unique<ParticleEmitterAsset>();
        // The reset fills in the defaults and so has to come before the assignments, or it would
        // wipe them.
        ParticleEmitterAsset_Reset(*e);
        e->name = name;
        e->mode = mode;
        e->number = number;
        // Equal bounds leave nothing to draw, so a delay of 2 is exactly two steps.
        e->delayMin = e->delayMax = delay;
        // The minimums keep their reset values. With 0 there, the region covers 0 to 10 on both
        // axes, as the burst test further down expects.
        e->xmax = e->ymax = 10;
        e->type = type_;
        // The table takes over ownership and e is empty afterwards. Later changes go through
        // ParticleEmitterAsset_Get with the returned index.
        return ParticleAssets_AppendEmitter(std::move(e));
    }
    // An asset of the emitter assets; answers its index.
    static int32_t AddAsset(std::vector<int32_t> emitters, const char* name = "ps_test") {
        auto asset = std::make_unique<ParticleSystemAsset>();
        // The name is optional in the asset: an asset without a name is distinct from one whose
        // name is an empty string.
        asset->name = std::string(name);
        asset->emitters = std::move(emitters);
        return ParticleAssets_Append(std::move(asset));
    }
    static int32_t ExistingTypes() {
        int32_t last = 0, length = 0;
        // Only the returned count is of interest. The two output values have to be passed but are
        // dropped.
        return ParticleType_ResourceCounts(&last, &length);
    }
    static int32_t ExistingEmitterAssets() {
        int32_t n = 0;
        // Entries can be empty after a deletion, so the table's length is not the number of
        // assets. Each comparison adds 1 for an entry in use and 0 for an empty one.
        for (int32_t i = 0; i < ParticleEmitterAsset_Count(); ++i) n += ParticleEmitterAsset_Get(i) != nullptr;
        return n;
    }
    // particle_add with one argument; the asset index of a reference result
    // (-1 for anything else).
    static int32_t Add(RValue& argument) {
        RValue result;
        // The result starts undefined, so a call that raises without writing a result is told
        // apart from one that answers a reference.
        RValue_InitUndefined(&result);
        ParticleSystemAsset_FromStruct(&result, 1, &argument);
        // Both the kind and the reference type must match, so a reference to some other resource
        // also counts as a failure and gives -1.
        const bool ref = RValue_Kind(&result) == VALUE_REF && RValue_RefType(&result) == kParticleSystemAssetRef;
        return ref ? RValue_RefIndex(&result) : -1;
    }

    TextConsole console_;
    tagIConsole* saved_ = nullptr;
    CoreRaiseHook savedRaise_ = nullptr;
    int32_t type_ = -1;
};

TEST_F(ParticleAssets, InstantiatingWalksTheEmittersFromTheLast) {
    // The numbers 2, 3 and 4 differ so that each emitter can be recognised by its number as well
    // as by its name.
    const int32_t a = AddEmitter("A", 0, 2), b = AddEmitter("B", 0, 3), c = AddEmitter("C", 0, 4);
    // An index outside the table counts as an empty entry.
    const int32_t asset = AddAsset({a, 999, b, -1, c});
    // The record is changed in the table after it was appended, and the instantiation below has to
    // pick the changes up. A draw order of 1 must arrive as oldToNew being false.
    ParticleSystemAsset* record = ParticleSystemAsset_Get(asset);
    record->xorigin = 7;
    record->yorigin = -3;
    record->drawOrder = 1;
    record->globalSpace = true;
    const int32_t id = ParticleSystemAsset_Instantiate(asset, -1, false, nullptr, -1);
    const ParticleSystem* system = ParticleSystem_Find(id);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->assetIndex, asset);
    EXPECT_FLOAT_EQ(system->xorigin, 7);
    EXPECT_FLOAT_EQ(system->yorigin, -3);
    EXPECT_FALSE(system->oldToNew);
    EXPECT_TRUE(system->globalSpace);
    // Five entries give three emitters, because empty entries take no slot. Entry 4 (C) lands in
    // slot 0, entry 2 (B) in slot 1 and entry 0 (A) in slot 2.
    ASSERT_EQ(system->emitterCount, 3);
    const char* expected[] = {"C", "B", "A"};
    for (int32_t slot = 0; slot < 3; ++slot) {
        const ParticleEmitter* e = ParticleEmitter_Get(id, slot);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name, expected[slot]);
        EXPECT_EQ(e->type, type_);
        // The formula follows the reversed order: slot 0 has C's 4, slot 1 has B's 3 and slot 2
        // has A's 2.
        EXPECT_FLOAT_EQ(e->number, float(4 - slot)) << "a stream emitter streams its number";
    }

    // The info struct of the asset lists them in the same order, and so
    // does the system's.
    for (bool instanceMode : {false, true}) {
        RValue info;
        RValue_InitUndefined(&info);
        // The last argument decides how the first number is read, as a system id when true and as
        // an asset index when false.
        Particles_GetInfo(&info, instanceMode ? id : asset, instanceMode);
        EXPECT_EQ(NameOf(info), "ps_test");
        const RValue* emitters = Get(info, "emitters");
        ASSERT_EQ(Array_Length(emitters), 3) << instanceMode;
        for (int32_t i = 0; i < 3; ++i) {
            const RValue* e = Array_GetElement(emitters, i);
            EXPECT_EQ(NameOf(*e), expected[i]) << instanceMode;
            const RValue* ind = Get(*e, "ind");
            EXPECT_EQ(RValue_RefType(ind), kRefEmitter);
            // The reference counts positions in the list, not entries of the asset. C is the last
            // entry of the asset and still gets index 0.
            EXPECT_EQ(RValue_RefIndex(ind), i);
        }
        RValue_Free(&info);
    }
}

TEST_F(ParticleAssets, BurstEmittersBurstAtOnceOrWhenTheirDelayRunsOut) {
    struct Case {
        double delay;
        int32_t atOnce, afterOneStep, afterTwoSteps, afterFiveSteps;
    } cases[] = {
        {0, 3, 3, 3, 3},  // once, when the system is made
        {2, 0, 0, 3, 3},  // once, when two steps have passed
    };
    for (const Case& c : cases) {
        // Mode 1 makes this a burst emitter of 3 particles; the stream emitters elsewhere use mode
        // 0.
        const int32_t asset = AddAsset({AddEmitter("burst", 1, 3, c.delay)});
        const int32_t id = ParticleSystemAsset_Instantiate(asset, -1, false, nullptr, -1);
        EXPECT_EQ(ParticleSystem_CountParticles(id), c.atOnce) << c.delay;
        ParticleSystem_Step(id);
        EXPECT_EQ(ParticleSystem_CountParticles(id), c.afterOneStep) << c.delay;
        ParticleSystem_Step(id);
        EXPECT_EQ(ParticleSystem_CountParticles(id), c.afterTwoSteps) << c.delay;
        // Three more steps make five in all. The count staying at 3 shows that the burst is not
        // repeated and that no particle has died yet.
        for (int i = 0; i < 3; ++i) ParticleSystem_Step(id);
        EXPECT_EQ(ParticleSystem_CountParticles(id), c.afterFiveSteps) << c.delay;
    }
    // A disabled burst emitter does not burst.
    const int32_t off = AddEmitter("off", 1, 3);
    // The flag has to be cleared before the instantiation, since an emitter without a delay bursts
    // while the system is being made.
    ParticleEmitterAsset_Get(off)->enabled = false;
    EXPECT_EQ(ParticleSystem_CountParticles(ParticleSystemAsset_Instantiate(AddAsset({off}), -1, false, nullptr, -1)),
              0);
}

TEST_F(ParticleAssets, ARoomDataIdBelowTheDirectBoundOrInUseTakesADirectId) {
    const int32_t asset = AddAsset({AddEmitter("A", 0, 1)});
    EXPECT_EQ(ParticleSystemAsset_Instantiate(asset, -1, false, nullptr, 0x900000), 0x900000);
    // The requested id is taken, so the system gets the first direct id, 0. Direct ids are counted
    // apart from the one that came from room data.
    EXPECT_EQ(ParticleSystemAsset_Instantiate(asset, -1, false, nullptr, 0x900000), 0) << "in use";
    // The 5 is not used as an id. The next direct id follows, which is 1 because 0 was given out
    // just above.
    EXPECT_EQ(ParticleSystemAsset_Instantiate(asset, -1, false, nullptr, 5), 1) << "below the bound";
    EXPECT_TRUE(ParticleSystem_Exists(1));
    EXPECT_EQ(ParticleSystemAsset_Instantiate(asset + 1, -1, false, nullptr, -1), -1) << "no such asset";
}

TEST_F(ParticleAssets, BurstingAnAssetMakesTheEmittersItLacks) {
    // The counts 1, 2 and 4 are all different, so the number of particles in a slot tells which
    // asset entry it received.
    const int32_t asset = AddAsset({AddEmitter("A", 1, 1), AddEmitter("B", 1, 2), AddEmitter("C", 1, 4)});
    const int32_t id = ParticleSystem_Create(-1, false, nullptr, -1);
    const int32_t own = ParticleEmitter_Create(id);
    // A relative emitter scales its number by the size of its region. The exact counts below need
    // the number taken as it is.
    ParticleEmitter_SetRelative(id, own, false);
    ParticleSystem_BurstAsset(id, 100, 200, asset);
    const ParticleSystem* system = ParticleSystem_Find(id);
    ASSERT_EQ(system->emitterCount, 3) << "two new emitters";
    // Emitter k receives the asset's entry N - 1 - k, moved by (x, y).
    const int32_t counts[] = {4, 2, 1};
    for (int32_t slot = 0; slot < 3; ++slot) {
        const ParticleEmitter* e = ParticleEmitter_Get(id, slot);
        ASSERT_EQ(e->particleCount, counts[slot]) << slot;
        for (int32_t p = 0; p < e->particleCount; ++p) {
            // The asset's region of 0 to 10 is shifted by the burst position (100, 200), so x lies
            // in 100 to 110 and y in 200 to 210.
            EXPECT_GE(e->particles[size_t(p)]->x, 100);
            EXPECT_LE(e->particles[size_t(p)]->x, 110);
            EXPECT_GE(e->particles[size_t(p)]->y, 200);
            EXPECT_LE(e->particles[size_t(p)]->y, 210);
        }
    }
    // The first call has a bad system with a good asset, the second the reverse. Each prints one
    // line to the console and does nothing else.
    ParticleSystem_BurstAsset(id + 1, 0, 0, asset);
    ParticleSystem_BurstAsset(id, 0, 0, asset + 1);
    EXPECT_EQ(console_.text,
              "part_particles_burst :: particle system does not exist!\n"
              "part_particles_burst :: particle system asset does not exist!\n");
}

TEST_F(ParticleAssets, ParticleAddMakesAnAssetWithItsTypes) {
    Struct type;
    // The colour 255.9 has a fraction on purpose: it must be cut to 255, not rounded up to 256.
    type.Real("life_min", 5).Real("life_max", 20).Real("shape", 3).Real("color1", 255.9).Bool("additive", true)
        .Ref("sprite", kRefSprite, -1).Ref("death_type", kRefType, type_);
    Struct stream;
    stream.Text("name", "smoke").Real("mode", 0).Real("number", 2.5).Real("xmin", -4).Real("xmax", 4)
        .Real("delay_unit", 0).Real("distribution", 2).Real("shape", 3).Bool("relative", true).Object("parttype", type);
    // This emitter refers to an existing type instead of describing one. Its enabled member is the
    // number 0, which is accepted where a bool is wanted.
    Struct shared;
    shared.Ref("parttype", kRefType, type_).Real("enabled", 0);
    Struct asset;
    // Fractions are cut toward zero, so 12.8 becomes 12 and -3.2 becomes -3. A false oldtonew is
    // stored as draw order 1.
    asset.Real("xorigin", 12.8).Real("yorigin", -3.2).Bool("oldtonew", false).Real("global_space", 1)
        .Array("emitters", {&stream, &shared});
    const int32_t index = Add(asset.Value());
    // The streamed text is evaluated only when the check fails, and then the list has at least one
    // message for front() to return.
    EXPECT_TRUE(raised().empty()) << raised().front();
    const ParticleSystemAsset* made = ParticleSystemAsset_Get(index);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(index, ParticleSystemAsset_Count() - 1) << "appended";
    EXPECT_FALSE(made->name.has_value());
    EXPECT_EQ(made->xorigin, 12);
    EXPECT_EQ(made->yorigin, -3);
    EXPECT_EQ(made->drawOrder, 1);
    EXPECT_TRUE(made->globalSpace);
    ASSERT_EQ(made->emitters.size(), 2u);
    // The asset owns both emitter assets but only one type, the one described inline. The type
    // given by reference stays with whoever made it.
    EXPECT_EQ(made->ownedEmitterAssets, made->emitters);
    ASSERT_EQ(made->ownedTypes.size(), 1u);

    const ParticleEmitterAsset* e = ParticleEmitterAsset_Get(made->emitters[0]);
    EXPECT_EQ(e->name, "smoke");
    EXPECT_EQ(e->mode, 0);
    EXPECT_FLOAT_EQ(e->number, 2.5f);
    EXPECT_TRUE(e->relative);
    EXPECT_FLOAT_EQ(e->xmin, -4);
    EXPECT_EQ(e->delayUnit, 0);
    // The struct sets delay_unit to 0 and leaves interval_unit out, so the 1 here is the default.
    EXPECT_EQ(e->intervalUnit, 1);
    EXPECT_EQ(e->distribution, 2);
    EXPECT_EQ(e->shape, 3);
    EXPECT_EQ(e->type, made->ownedTypes[0]);
    const ParticleType* t = ParticleType_Get(e->type);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->lifeMin, 5);
    EXPECT_EQ(t->lifeMax, 20);
    EXPECT_EQ(t->shape, 3);
    EXPECT_EQ(t->colour[0], 255);
    // Giving color1 alone is enough to put the type into three-colour mode.
    EXPECT_EQ(t->colourMode, PARTICLE_COLOUR_THREE);
    EXPECT_TRUE(t->additive);
    EXPECT_EQ(t->sprite, -1);
    EXPECT_EQ(t->deathType, type_);
    const ParticleEmitterAsset* second = ParticleEmitterAsset_Get(made->emitters[1]);
    EXPECT_EQ(second->mode, -1) << "defaults";
    EXPECT_FALSE(second->enabled);
    EXPECT_EQ(second->type, type_) << "a type reference is used as is";

    // A system made from it lives 5 to 20 steps.
    ParticleEmitterAsset_Get(made->emitters[0])->number = 50;
    ParticleEmitterAsset_Get(made->emitters[0])->relative = false;
    const int32_t id = ParticleSystemAsset_Instantiate(index, -1, false, nullptr, -1);
    ParticleSystem_Step(id);
    // With two entries the first one, smoke, ends up in slot 1, because the emitters are taken
    // from the last.
    const ParticleEmitter* slot1 = ParticleEmitter_Get(id, 1);
    ASSERT_NE(slot1, nullptr);
    // Without a particle the loop below would check nothing and still pass.
    ASSERT_GT(slot1->particleCount, 0);
    for (int32_t p = 0; p < slot1->particleCount; ++p) {
        EXPECT_GE(slot1->particles[size_t(p)]->life, 5);
        EXPECT_LE(slot1->particles[size_t(p)]->life, 20);
    }

    // Its info struct gives the type back with its kinds.
    RValue info;
    RValue_InitUndefined(&info);
    Particles_GetInfo(&info, index, false);
    // An asset reports its origin as int32, whereas the instance mode further down reports a real.
    EXPECT_EQ(RValue_Kind(Get(info, "xorigin")), VALUE_INT32);
    EXPECT_EQ(RValue_Kind(Get(info, "oldtonew")), VALUE_BOOL);
    const RValue* emitters = Get(info, "emitters");
    ASSERT_EQ(Array_Length(emitters), 2);
    const RValue* first = Array_GetElement(emitters, 1);  // listed from the last
    EXPECT_EQ(NameOf(*first), "smoke");
    EXPECT_EQ(RValue_Kind(Get(*first, "mode")), VALUE_INT32);
    EXPECT_EQ(RValue_Kind(Get(*first, "number")), VALUE_REAL);
    EXPECT_EQ(RValue_Kind(Get(*first, "relative")), VALUE_BOOL);
    const RValue* part = Get(*first, "parttype");
    ASSERT_EQ(RValue_Kind(part), VALUE_OBJECT);
    EXPECT_EQ(RValue_RefType(Get(*part, "sprite")), kRefSprite);
    EXPECT_EQ(uint32_t(RValue_RefIndex(Get(*part, "sprite"))), 0xFFFFFFFFu);
    EXPECT_EQ(RValue_AsInt32(Get(*part, "life_max")), 20);
    // The value was given as a real and comes back as an int32, while color1 comes back as a real.
    // Scripts can see the difference, so the kinds are checked along with the values.
    EXPECT_EQ(RValue_Kind(Get(*part, "life_max")), VALUE_INT32);
    EXPECT_EQ(RValue_RefType(Get(*part, "death_type")), kRefType);
    EXPECT_EQ(RValue_Kind(Get(*part, "color1")), VALUE_REAL);
    EXPECT_EQ(RValue_AsReal(Get(*part, "color1")), 255);
    RValue_Free(&info);

    // In instance mode an emitter with number 0 has no parttype.
    ParticleEmitter_Get(id, 0)->number = 0;
    Particles_GetInfo(&info, id, true);
    EXPECT_EQ(RValue_Kind(Get(*Array_GetElement(Get(info, "emitters"), 0), "parttype")), VALUE_UNDEFINED);
    EXPECT_EQ(RValue_Kind(Get(info, "xorigin")), VALUE_REAL);
    RValue_Free(&info);

    // particle_delete frees what the asset made; its system keeps running.
    const int32_t made0 = made->emitters[0], ownType = made->ownedTypes[0];
    ParticleSystemAsset::Destroy(ParticleSystemAsset_Get(index));
    EXPECT_FALSE(ParticleSystemAsset_Exists(index));
    EXPECT_EQ(ParticleEmitterAsset_Get(made0), nullptr);
    EXPECT_FALSE(ParticleType_Exists(ownType));
    EXPECT_TRUE(ParticleType_Exists(type_)) << "only the types it made";
    EXPECT_TRUE(ParticleSystem_Exists(id));
    Particles_GetInfo(&info, id, true);
    // The system keeps its own emitters but takes the name from the asset, so there is no name
    // left to report.
    EXPECT_EQ(NameOf(info), "") << "the asset is gone";
    RValue_Free(&info);
}

TEST_F(ParticleAssets, ParticleAddRefusesWhatItCannotReadAndLeavesNothingBehind) {
    // One case per message pattern, each a struct that is good except for
    // one member; a good emitter with a type of its own comes first, so
    // that what was made before the error is seen to go too.
    struct Case {
        // An empty function marks the case without a member to spoil: there the second array
        // element is a number instead of a struct.
        std::function<void(Struct& asset, Struct& emitter, Struct& type)> spoil;
        // The value cases use the nearest value outside the range. For instance the test above
        // accepts emitter shape 3 and distribution 2, and here 4 and 3 are refused.
        const char* message;
    } cases[] = {
        {[](Struct& a, Struct&, Struct&) { a.Int("xorigin", 3); },
         "particle_add xorigin invalid type (int32) needs to be a number"},
        {[](Struct& a, Struct&, Struct&) { a.Text("oldtonew", "yes"); },
         "particle_add oldtonew invalid type (string) needs to be a bool"},
        {[](Struct& a, Struct&, Struct&) { a.Real("emitters", 1); },
         "particle_add emitters invalid type (number) needs to be an array"},
        {nullptr, "particle_add emitters[1] invalid type (number) needs to be a struct"},
        {[](Struct&, Struct& e, Struct&) { e.Real("name", 1); },
         "particle_add emitters[1].name invalid type (number) needs to be a string"},
        {[](Struct&, Struct& e, Struct&) { e.Bool("number", true); },
         "particle_add emitters[1].number invalid type (bool) needs to be a number"},
        {[](Struct&, Struct& e, Struct&) { e.Text("enabled", "no"); },
         "particle_add emitters[1].enabled invalid type (string) needs to be a bool"},
        {[](Struct&, Struct& e, Struct&) { e.Ref("parttype", kRefSprite, 0); },
         "particle_add emitters[1].parttype invalid type (ref) needs to be a particle type ref"},
        {[](Struct&, Struct& e, Struct&) { e.Text("parttype", "fire"); },
         "particle_add emitters[1].parttype invalid type (string) needs to be a particle type ref or a struct"},
        {[](Struct&, Struct&, Struct& t) { t.Real("sprite", 0); },
         "particle_add emitters[1].parttype.sprite invalid type (number) needs to be a sprite ref"},
        {[](Struct&, Struct&, Struct& t) { t.Real("step_type", 0); },
         "particle_add emitters[1].parttype.step_type invalid type (number) needs to be a particle type ref"},
        {[](Struct&, Struct&, Struct& t) { t.Int("speed_min", 1); },
         "particle_add emitters[1].parttype.speed_min invalid type (int32) needs to be a number"},
        {[](Struct&, Struct&, Struct& t) { t.Text("ang_relative", "x"); },
         "particle_add emitters[1].parttype.ang_relative invalid type (string) needs to be a bool"},
        {[](Struct&, Struct& e, Struct&) { e.Real("mode", 2); },
         "particle_add emitters[1].mode invalid value (2) needs to be a valid particle emitter mode constant"},
        {[](Struct&, Struct& e, Struct&) { e.Real("delay_unit", 2); },
         "particle_add emitters[1].delay_unit invalid value (2) needs to be a valid time source unit constant"},
        {[](Struct&, Struct& e, Struct&) { e.Real("interval_unit", -1); },
         "particle_add emitters[1].interval_unit invalid value (-1) needs to be a valid time source unit constant"},
        {[](Struct&, Struct& e, Struct&) { e.Real("distribution", 3); },
         "particle_add emitters[1].distribution invalid value (3) needs to be a valid particle emitter distribution "
         "constant"},
        {[](Struct&, Struct& e, Struct&) { e.Real("shape", 4); },
         "particle_add emitters[1].shape invalid value (4) needs to be a valid particle emitter shape constant"},
        {[](Struct&, Struct&, Struct& t) { t.Real("shape", 14); },
         "particle_add emitters[1].parttype.shape invalid value (14) needs to be a valid particle shape constant"},
    };
    // The count is taken once before the loop and includes the fixture's type, so a type left
    // behind by one case would show up in that case's check.
    const int32_t types = ExistingTypes();
    for (const Case& c : cases) {
        raised().clear();
        // Fresh structs are needed for each case because spoil changes them for good.
        Struct goodType, good, type, emitter, asset;
        goodType.Real("life_min", 5);
        good.Real("mode", 1).Object("parttype", goodType);
        type.Real("life_max", 8);
        emitter.Object("parttype", type);
        Struct* second = c.spoil != nullptr ? &emitter : nullptr;  // null: a real element
        // The good emitter is element 0 and the spoiled one element 1, which is why the emitter
        // messages say emitters[1].
        asset.Array("emitters", {&good, second});
        // Structs are shared, so a member set now is seen through the array.
        if (c.spoil) c.spoil(asset, emitter, type);
        const int32_t next = ParticleSystemAsset_Count();
        EXPECT_EQ(Add(asset.Value()), -1) << c.message;
        // Exactly one message shows that reading stops at the first error. The ASSERT also keeps
        // the next line from indexing an empty list.
        ASSERT_EQ(raised().size(), 1u) << c.message;
        EXPECT_EQ(raised()[0], c.message);
        EXPECT_EQ(ParticleSystemAsset_Count(), next + 1) << "an empty entry stays";
        EXPECT_FALSE(ParticleSystemAsset_Exists(next)) << c.message;
        // Zero is the right total because this test adds no emitter assets of its own, so the good
        // emitter read before the error must be gone as well.
        EXPECT_EQ(ExistingEmitterAssets(), 0) << c.message;
        EXPECT_EQ(ExistingTypes(), types) << c.message;
    }

    // The argument itself.
    raised().clear();
    RValue args[2] = {RValue_MakeReal(1), RValue_MakeReal(2)};
    RValue result;
    RValue_InitUndefined(&result);
    // The count is checked before the argument's type: args[0] is not a struct either, yet this
    // call raises only the count message.
    ParticleSystemAsset_FromStruct(&result, 2, args);
    ParticleSystemAsset_FromStruct(&result, 1, args);
    EXPECT_EQ(raised(), (std::vector<std::string>{
                            "particle_add: Illegal argument count expected 1 got 2",
                            "particle_add argument 0 invalid type (number) needs to be a struct",
                        }));
    EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED);
}

}  // namespace
