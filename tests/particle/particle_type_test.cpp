// The particle-type table (ids, reuse, counts) and the type setters: the
// reset values and what a reset keeps, the colour modes, the alphas, shape
// against sprite, and the two size axes.
#include <gtest/gtest.h>

#include <vector>

#include "runner/particle/particle_type.h"

namespace {

// The particle-type table is shared by the whole process, so the tests clear it before and after
// each case. That is what lets a test expect its first id to be 0, whatever ran earlier. Most
// tests then follow one path: create a type, change it through the setters by id, and read the
// result through the record that ParticleType_Get returns.
class ParticleTypes : public ::testing::Test {
protected:
    void SetUp() override { ParticleType_DestroyAll(); }
    void TearDown() override { ParticleType_DestroyAll(); }
};

TEST_F(ParticleTypes, IdsTakeTheLowestFreeSlotAndTheTableGrowsByOne) {
    EXPECT_EQ(ParticleType_Create(), 0);
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Create(), 2);
    ParticleType_Destroy(1);
    EXPECT_FALSE(ParticleType_Exists(1));
    int32_t last = 0, length = 0;
    // The return value counts live types while the two outputs describe the slots. With 1
    // destroyed, ids 0 and 2 give 2 live types, a last used id of 2 and a length of 3, so the hole
    // still counts towards the length.
    EXPECT_EQ(ParticleType_ResourceCounts(&last, &length), 2);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(length, 3);
    // The hole at 1 is filled before the table grows. Only the next create, with slots 0 to 2 all
    // taken, gets the new id 3.
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Count(), 3);
    EXPECT_EQ(ParticleType_Create(), 3);
    EXPECT_EQ(ParticleType_Count(), 4);

    // Unknown ids are ignored by every call.
    for (int32_t id : {-1, 4, 1000}) {
        // The ids cover a negative one, the first one past the end (0 to 3 are in use here) and
        // one far outside.
        EXPECT_FALSE(ParticleType_Exists(id));
        ParticleType_Destroy(id);
        ParticleType_Reset(id);
        ParticleType_SetAlpha1(id, 0.5f);
    }
    EXPECT_EQ(ParticleType_Count(), 4);

    ParticleType_DestroyAll();
    EXPECT_EQ(ParticleType_Count(), 0);
    EXPECT_EQ(ParticleType_ResourceCounts(&last, &length), 0);
    // An empty table has no last id, which is reported as -1 because 0 would be a valid id.
    EXPECT_EQ(last, -1);
    EXPECT_EQ(ParticleType_Create(), 0);
}

TEST_F(ParticleTypes, ANewTypeHasTheResetValuesWithTheKeptFieldsZero) {
    const ParticleType& t = *ParticleType_Get(ParticleType_Create());
    EXPECT_EQ(t.sprite, -1);
    EXPECT_EQ(t.subimage, 0);
    EXPECT_TRUE(t.animate);
    EXPECT_FALSE(t.stretch);
    EXPECT_EQ(t.shape, 0);
    EXPECT_EQ(t.sizeXMin, 1);
    EXPECT_EQ(t.sizeYMax, 1);
    EXPECT_EQ(t.xscale, 1);
    EXPECT_EQ(t.yscale, 1);
    EXPECT_EQ(t.lifeMin, 100);
    EXPECT_EQ(t.lifeMax, 100);
    EXPECT_EQ(t.gravAmount, 0);
    EXPECT_EQ(t.gravDir, 270);
    EXPECT_EQ(t.colourMode, PARTICLE_COLOUR_ONE);
    // A reset writes white into the first three entries only. The last three are 0 here because
    // the new record was zero-filled, not because the reset cleared them.
    EXPECT_EQ(std::vector<int32_t>(t.colour, t.colour + 6),
              (std::vector<int32_t>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0}));
    EXPECT_EQ(t.alpha1, 1);
    EXPECT_EQ(t.alpha2, 1);
    EXPECT_EQ(t.alpha3, 1);
    EXPECT_FALSE(t.additive);
}

TEST_F(ParticleTypes, ClearingKeepsAdditiveAndTheLastThreeColourParametersAndGoesBackToOneWhite) {
    const int32_t id = ParticleType_Create();
    ParticleType_SetBlend(id, true);
    // Six different values show which entries a reset overwrites: 1, 2 and 3 turn white, while 4,
    // 5 and 6 survive.
    ParticleType_SetColourRGB(id, 1, 2, 3, 4, 5, 6);
    ParticleType_SetLife(id, 5, 9);
    ParticleType_SetShape(id, 7);
    ParticleType_Reset(id);
    const ParticleType& t = *ParticleType_Get(id);
    EXPECT_TRUE(t.additive);
    EXPECT_EQ(t.colourMode, PARTICLE_COLOUR_ONE);
    EXPECT_EQ(std::vector<int32_t>(t.colour, t.colour + 6),
              (std::vector<int32_t>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 4, 5, 6}));
    EXPECT_EQ(t.lifeMin, 100);
    EXPECT_EQ(t.shape, 0);

    // A destroyed and remade type starts from a zero-filled record again.
    ParticleType_Destroy(id);
    // The table is empty at this point, so the create takes the slot just freed. If the old record
    // were reused as it stood, additive would still be true and colour[3] would still be 4.
    const ParticleType& again = *ParticleType_Get(ParticleType_Create());
    EXPECT_FALSE(again.additive);
    EXPECT_EQ(again.colour[3], 0);
}

TEST_F(ParticleTypes, ColourSettersSwitchTheModeAndLeaveUnusedParameters) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one gets
        // the id of the type made for its case.
        void (*set)(int32_t id);
        int32_t mode;
        std::vector<int32_t> colours;
    } cases[] = {
        {"one", [](int32_t id) { ParticleType_SetColour1(id, 0x10); }, PARTICLE_COLOUR_ONE,
         {0x10, 2, 3, 4, 5, 6}},
        {"two", [](int32_t id) { ParticleType_SetColour2(id, 0x10, 0x20); }, PARTICLE_COLOUR_TWO,
         {0x10, 0x20, 3, 4, 5, 6}},
        {"three", [](int32_t id) { ParticleType_SetColour3(id, 0x10, 0x20, 0x30); }, PARTICLE_COLOUR_THREE,
         {0x10, 0x20, 0x30, 4, 5, 6}},
        {"mix", [](int32_t id) { ParticleType_SetColourMix(id, 0x10, 0x20); }, PARTICLE_COLOUR_MIX,
         {0x10, 0x20, 3, 4, 5, 6}},
        {"rgb", [](int32_t id) { ParticleType_SetColourRGB(id, 10, 20, 30, 40, 50, 60); }, PARTICLE_COLOUR_RGB,
         {10, 20, 30, 40, 50, 60}},
        {"hsv", [](int32_t id) { ParticleType_SetColourHSV(id, 11, 21, 31, 41, 51, 61); }, PARTICLE_COLOUR_HSV,
         {11, 21, 31, 41, 51, 61}},
    };
    for (const Case& c : cases) {
        const int32_t id = ParticleType_Create();
        // The entries are filled with 1 to 6 first, so one that a setter leaves alone keeps its
        // own number. The two-colour setter, for example, must leave 3, 4, 5 and 6 behind.
        ParticleType_SetColourRGB(id, 1, 2, 3, 4, 5, 6);
        c.set(id);
        const ParticleType& t = *ParticleType_Get(id);
        // The mode has to be checked as well as the colours, since "two" and "mix" store the same
        // six values and differ only here.
        EXPECT_EQ(t.colourMode, c.mode) << c.name;
        EXPECT_EQ(std::vector<int32_t>(t.colour, t.colour + 6), c.colours) << c.name;
        ParticleType_Destroy(id);
    }
}

TEST_F(ParticleTypes, AlphaSetters) {
    struct Case {
        void (*set)(int32_t id);
        // One alpha is copied to all three fields. Two alphas become the ends with their mean
        // between them, so 0.2 and 0.6 give (0.2 + 0.6) / 2 = 0.4. Three are stored as given.
        float a1, a2, a3;
    } cases[] = {
        {[](int32_t id) { ParticleType_SetAlpha1(id, 0.25f); }, 0.25f, 0.25f, 0.25f},
        {[](int32_t id) { ParticleType_SetAlpha2(id, 1, 0); }, 1, 0.5f, 0},
        {[](int32_t id) { ParticleType_SetAlpha2(id, 0.2f, 0.6f); }, 0.2f, 0.4f, 0.6f},
        {[](int32_t id) { ParticleType_SetAlpha3(id, 0, 1, 0); }, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const int32_t id = ParticleType_Create();
        c.set(id);
        const ParticleType& t = *ParticleType_Get(id);
        // The mean is computed in floats and may differ from the literal in the last bits, so the
        // comparison allows for rounding.
        EXPECT_FLOAT_EQ(t.alpha1, c.a1);
        EXPECT_FLOAT_EQ(t.alpha2, c.a2);
        EXPECT_FLOAT_EQ(t.alpha3, c.a3);
        ParticleType_Destroy(id);
    }
}

TEST_F(ParticleTypes, ShapeAfterSpriteAndTheSizeAxes) {
    const int32_t id = ParticleType_Create();
    // The reference is taken once and read after each setter, so this test relies on the setters
    // changing the record in place.
    const ParticleType& t = *ParticleType_Get(id);
    ParticleType_SetSprite(id, 4, false, true, true);
    EXPECT_EQ(t.sprite, 4);
    EXPECT_FALSE(t.animate);
    EXPECT_TRUE(t.stretch);
    EXPECT_TRUE(t.randomSubimage);
    // Sprite and shape exclude each other in this order: choosing a shape puts the sprite back to
    // -1, the value of a type without one.
    ParticleType_SetShape(id, 5);
    EXPECT_EQ(t.sprite, -1) << "the shape is drawn again";
    EXPECT_EQ(t.shape, 5);

    ParticleType_SetSize(id, 0.5f, 2, 0.1f, 0.2f);
    // This runs after the setter for both axes, so it must replace the four y values and leave the
    // x values from the call before it.
    ParticleType_SetSizeY(id, 3, 4, 0.3f, 0.4f);
    EXPECT_EQ(std::vector<float>({t.sizeXMin, t.sizeXMax, t.sizeXIncr, t.sizeXWiggle}),
              (std::vector<float>{0.5f, 2, 0.1f, 0.2f}));
    EXPECT_EQ(std::vector<float>({t.sizeYMin, t.sizeYMax, t.sizeYIncr, t.sizeYWiggle}),
              (std::vector<float>{3, 4, 0.3f, 0.4f}));
    ParticleType_SetSizeX(id, 7, 8, 0, 0);
    EXPECT_EQ(t.sizeXMin, 7);
    // The y minimum is still 3 from the earlier call, so the x setter did not touch the other
    // axis.
    EXPECT_EQ(t.sizeYMin, 3);
}

TEST_F(ParticleTypes, MotionAndSpawnSetters) {
    const int32_t id = ParticleType_Create();
    const ParticleType& t = *ParticleType_Get(id);
    ParticleType_SetScale(id, 2, 3);
    ParticleType_SetSubimage(id, 6);
    // The negative number must be stored as given, neither clamped to 0 nor made positive.
    ParticleType_SetStep(id, -3, 9);
    ParticleType_SetDeath(id, 2, 8);
    // The values run from 1 to 12 across speed, direction and orientation, so two swapped fields
    // would show up in the combined comparison below.
    ParticleType_SetSpeed(id, 1, 2, 3, 4);
    ParticleType_SetDirection(id, 5, 6, 7, 8);
    ParticleType_SetOrientation(id, 9, 10, 11, 12, true);
    ParticleType_SetGravity(id, 0.5f, 90);
    EXPECT_EQ(std::vector<float>({t.xscale, t.yscale}), (std::vector<float>{2, 3}));
    EXPECT_EQ(t.subimage, 6);
    EXPECT_EQ(std::vector<int32_t>({t.stepNumber, t.stepType, t.deathNumber, t.deathType}),
              (std::vector<int32_t>{-3, 9, 2, 8}));
    EXPECT_EQ(std::vector<float>({t.speedMin, t.speedMax, t.speedIncr, t.speedWiggle, t.dirMin, t.dirMax, t.dirIncr,
                                  t.dirWiggle, t.angMin, t.angMax, t.angIncr, t.angWiggle, t.gravAmount, t.gravDir}),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0.5f, 90}));
    EXPECT_TRUE(t.angRelative);
}

}  // namespace
