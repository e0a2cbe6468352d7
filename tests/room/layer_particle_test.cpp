// Particle-system elements through their built-ins, over a fake particle
// area: defaults, finding by name, the system and asset answered after the
// system is gone, the kind check, the count errors, and the transform each
// step gives a live system.
#include "fake_particle_systems.h"
#include "layer_builtins_support.h"

namespace layer_particle_tests {

namespace {

using namespace layertest;
using namespace roomtest;

constexpr uint32_t kSystemInstance = 0x4000004, kSystemResource = 0x100000B;

class LayerParticles : public LayerBuiltinsTest {
protected:
    void SetUp() override {
        LayerBuiltinsTest::SetUp();
        RoomElementServices services{};
        FakeParticleSystems::Install(&services);
        Room_SetElementServices(&services);
    }
    void TearDown() override {
        Room_SetElementServices(nullptr);
        LayerBuiltinsTest::TearDown();
    }
    // A particle-system element of asset 3 with system id `system`,
    // instantiated (so the fake makes the system).
    LayerParticleElement* Add(int32_t system, const char* name = nullptr) {
        auto* e = static_cast<LayerParticleElement*>(ElementPool_Alloc(LAYER_ELEMENT_PARTICLE_SYSTEM));
        e->systemId = system;
        e->asset = 3;
        e->name = name;
        room_.AddElement(layer_, e, true);
        return e;
    }
    FakeParticleSystems& Fake() { return FakeParticleSystems::Get(); }
};

TEST_F(LayerParticles, FieldsAndDefaults) {
    const double id = Add(7)->id;
    struct Case {
        const char* setter;
        double value;
        const char* getter;
        double expected, unknown;
    } cases[] = {
        {"layer_particle_x", 4.5, "layer_particle_get_x", 4.5, 0},
        {"layer_particle_y", -2, "layer_particle_get_y", -2, 0},
        {"layer_particle_xscale", 2, "layer_particle_get_xscale", 2, 1},
        {"layer_particle_yscale", 0.5, "layer_particle_get_yscale", 0.5, 1},
        {"layer_particle_angle", 90, "layer_particle_get_angle", 90, 0},
        {"layer_particle_blend", -1, "layer_particle_get_blend", 4294967295.0, 0},
        {"layer_particle_alpha", 3, "layer_particle_get_alpha", 3, 0},  // not clamped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Num(c.getter, {999}), c.unknown) << c.getter;
        EXPECT_EQ(Num(c.setter, {id, c.value}), -1) << c.setter;
        EXPECT_EQ(Num(c.getter, {id}), c.expected) << c.getter;
    }
    // Another kind is left alone, silently.
    auto* sequence = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
    sequence->id = Layer_NextElementId();
    room_.LinkElement(layer_, sequence, true);
    EXPECT_EQ(Num("layer_particle_x", {double(sequence->id), 50}), -1);
    EXPECT_EQ(sequence->x, 0);
    EXPECT_EQ(TakeOutput(), "");
    for (const char* name : {"layer_particle_x", "layer_particle_get_alpha", "layer_particle_get_id"}) {
        EXPECT_EQ(RaisedMessage([name] { Num(name, {1, 2, 3}); }), std::string(name) + "() - wrong number of arguments");
    }
}

TEST_F(LayerParticles, FindingAndTheSystemBehind) {
    // The first element named "smoke" is a sprite element: -1, though a
    // particle-system element of that name follows.
    auto* sprite = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
    sprite->id = Layer_NextElementId();
    sprite->name = "Smoke";
    room_.LinkElement(layer_, sprite, true);
    LayerParticleElement* smoke = Add(8, "smoke");
    LayerParticleElement* fire = Add(9, "fire");
    room_.UnlinkElement(layer_, smoke);
    Layer_InsertElementBefore(layer_, smoke, nullptr);  // after the sprite
    EXPECT_EQ(NumOf(Call("layer_particle_get_id", {Str("main"), Str("SMOKE")})), -1);
    EXPECT_EQ(NumOf(Call("layer_particle_get_id", {Str("main"), Str("Fire")})), fire->id);
    EXPECT_EQ(NumOf(Call("layer_particle_get_id", {Str("nowhere"), Str("fire")})), -1);

    EXPECT_EQ(RefOf(Call("layer_particle_get_instance", {R(fire->id)}), kSystemInstance), 9);
    EXPECT_EQ(RefOf(Call("layer_particle_get_system", {R(fire->id)}), kSystemResource), 3);
    // The system destroyed: no resource any more, the old system id kept.
    Fake().systems.erase(9);
    EXPECT_EQ(RefOf(Call("layer_particle_get_system", {R(fire->id)}), kSystemResource), -1);
    EXPECT_EQ(RefOf(Call("layer_particle_get_instance", {R(fire->id)}), kSystemInstance), 9);
    EXPECT_EQ(RefOf(Call("layer_particle_get_instance", {R(999)}), kSystemInstance), -1);
}

TEST_F(LayerParticles, EachStepGivesALiveSystemItsElementsPlacement) {
    LayerParticleElement* e = Add(7);
    ParticleSystemInfo& system = Fake().systems[7];
    system.originX = 1;
    system.originY = 1;
    system.x = 5;
    system.y = 5;
    Num("layer_particle_x", {double(e->id), 10});
    Num("layer_particle_y", {double(e->id), 20});
    Num("layer_particle_xscale", {double(e->id), 2});
    Add(12);
    Fake().systems.erase(12);  // a gone system takes nothing
    Room_StepParticleElements();
    ASSERT_EQ(Fake().steps.size(), 1u);
    EXPECT_EQ(Fake().steps[0].first, 7);
    const Matrix4& m = Fake().steps[0].second;
    // A particle at the origin, drawn at the origin plus the system's
    // position, lands on the element's position plus the system's own; one
    // unit right of it lands two units right (the x scale).
    EXPECT_EQ(Apply(m, 6, 6), std::make_pair(15.0f, 25.0f));
    EXPECT_EQ(Apply(m, 7, 6), std::make_pair(17.0f, 25.0f));
    // A quarter turn from the element and its own angle together.
    system.angle = 45;
    Num("layer_particle_angle", {double(e->id), 45});
    Num("layer_particle_xscale", {double(e->id), 1});
    Room_StepParticleElements();
    const auto [x, y] = Apply(Fake().steps.back().second, 7, 6);
    Matrix4 quarter;
    Matrix_BuildRotationZ(&quarter, 90);
    const auto [qx, qy] = Apply(quarter, 1, 0);
    EXPECT_NEAR(x, 15 + qx, 1e-5);
    EXPECT_NEAR(y, 25 + qy, 1e-5);
}

}  // namespace

}  // namespace layer_particle_tests
