// The debug view's translations: the script's flags to the library's, and
// the library's float colours to the runner's 0xBBGGRR.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/physics/physics_debug_draw.h"

namespace physics_debug_draw_tests {
namespace {

TEST(PhysicsDebugDraw, ScriptFlagsMapToTheLibrarysAndOthersAreIgnored) {
    const struct {
        uint32_t script, library;
    } cases[] = {
        {0x1, b2Draw::e_shapeBit},
        {0x2, b2Draw::e_jointBit},
        {0x4, b2Draw::e_centerOfMassBit},
        {0x8, b2Draw::e_aabbBit},
        {0x40, b2Draw::e_pairBit},
        {0x10 | 0x20 | 0x80 | 0xFFFF0000u, 0},
        {0xFFFFFFFFu, b2Draw::e_shapeBit | b2Draw::e_jointBit | b2Draw::e_centerOfMassBit | b2Draw::e_aabbBit |
                          b2Draw::e_pairBit},
    };
    for (const auto& c : cases) EXPECT_EQ(PhysicsDebug_LibraryFlags(c.script), c.library) << std::hex << c.script;
}

// Each component times 256, truncated; a full component, which would wrap
// to 0 in 8 bits, stays full, and one out of range or not a number is held.
TEST(PhysicsDebugDraw, ColoursAreComponentsTimes256HeldToAByte) {
    const struct {
        b2Color colour;
        uint32_t expected;
    } cases[] = {
        {b2Color(0.5f, 0.9f, 0.5f), 0x80E680},
        {b2Color(0.9f, 0.3f, 0.9f), 0xE64CE6},
        {b2Color(1.0f, 1.0f, 1.0f), 0xFFFFFF},
        {b2Color(1.0f, 0.0f, 0.0f), 0x0000FF},
        {b2Color(0.0f, 0.0f, 1.0f), 0xFF0000},
        {b2Color(-0.5f, 2.0f, NAN), 0x00FF00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PhysicsDebug_Colour(c.colour), c.expected) << c.colour.r << " " << c.colour.g << " " << c.colour.b;
    }
}

}  // namespace
}  // namespace physics_debug_draw_tests
