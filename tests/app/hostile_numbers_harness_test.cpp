// Hostile script numbers (NaN, infinities, numbers past the int32 and int64
// ranges) reaching the built-ins of the real runner's start-up (no fake
// service), one table per family. Under the sanitizer build any unchecked
// cast of such a number to an integer aborts the test; the tables also hold
// the answers the checked conversions give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "hostile_numbers_fixture.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"

namespace {

TEST(CheckedConversions, ClampToInt32HoldsEveryRealToTheRange) {
    const struct {
        double real;
        int32_t expected;
    } cases[] = {
        {kNaN, 0},          {kInf, INT32_MAX},          {-kInf, INT32_MIN},          {1e18, INT32_MAX},
        {-1e18, INT32_MIN}, {2147483647.9, INT32_MAX},  {-2147483648.9, INT32_MIN},  {2147483646.5, 2147483646},
        {1.9, 1},           {-1.9, -1},                 {-0.0, 0},                   {0.5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Real_ClampToInt32(c.real), c.expected) << c.real;
    // The truncating forms answer the most negative integer out of range.
    for (double real : kHostile) {
        if (!(std::fabs(real) < 2147483648.0)) {
            EXPECT_EQ(Real_TruncateToInt32(real), INT32_MIN) << real;
        }
    }
    EXPECT_EQ(Real_TruncateToInt64(kNaN), INT64_MIN);
    EXPECT_EQ(Real_TruncateToInt64(1e19), INT64_MIN);
}

TEST_F(HostileNumbers, DateFieldsAreJoinedOrRefused) {
    for (int field = 0; field < 6; ++field) {
        for (double hostile : kHostile) {
            std::vector<RValue> args = {R(2000), R(1), R(1), R(0), R(0), R(0)};
            args[size_t(field)] = R(hostile);
            const double date = Real("date_create_datetime", std::move(args));
            EXPECT_TRUE(std::isfinite(date)) << field << " " << hostile;
        }
    }
    // The most negative month has no month before it: the join is refused.
    EXPECT_EQ(Raised("date_create_datetime", {R(2000), R(-2147483648.0), R(1), R(0), R(0), R(0)}),
              "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
}

TEST_F(HostileNumbers, ListPositionsPastTheLargestListAreRefused) {
    const double list = Real("ds_list_create", {});
    const struct {
        double position;
        const char* message;
    } cases[] = {
        {2147483632.0, "DS_LIST index is too large (2147483632)\n"},
        {2147483647.0, "DS_LIST index is too large (2147483647)\n"},
        {16777216.0, "DS_LIST index is too large (16777216)\n"},
        // Reals are cut to their low 32 bits: 2^31 becomes the most negative.
        {2147483648.0, "DS_LIST index is negative (-2147483648)\n"},
        {-1.0, "DS_LIST index is negative (-1)\n"},
        {kNaN, ""},  // position 0
    };
    for (const char* name : {"ds_list_set", "ds_list_set_post", "ds_list_set_pre"}) {
        for (const auto& c : cases) {
            // ds_list_set only warns of a negative position.
            const bool negative = std::string(c.message).find("negative") != std::string::npos;
            const bool warns = negative && std::string(name) == "ds_list_set";
            const std::string raised = Raised(name, {R(list), R(c.position), R(7)});
            EXPECT_EQ(raised, warns ? "" : c.message) << name << " " << c.position;
        }
        EXPECT_EQ(Real("ds_list_size", {R(list)}), 1) << name;
    }
}

TEST_F(HostileNumbers, ArrayInsertPositionsPastTheLargestArrayAreRefused) {
    // Positions are cut to int32; a negative one counts from the end.
    const struct {
        double position;
        const char* message;
    } cases[] = {
        {2147483647.0, "array_insert :: index 2147483647 is past the largest array"},
        {2147483646.0, "array_insert :: index 2147483646 is past the largest array"},
        {kNaN, ""}, {kInf, ""}, {-kInf, ""}, {1e18, ""}, {2147483648.0, ""}, {-2147483648.0, ""},
        {9223372036854775807.0, ""},
    };
    for (const auto& c : cases) {
        RValue array{};
        Array_FromReals(&array, nullptr, 0);
        RValue copy{};
        RValue_InitUndefined(&copy);
        RValue_Assign(&copy, &array);
        EXPECT_EQ(Raised("array_insert", {copy, R(c.position), R(1), R(2)}), c.message) << c.position;
        // Refused: nothing stored; else both values land at the front.
        EXPECT_EQ(Array_Length(&array), *c.message != 0 ? 0 : 2) << c.position;
        RValue_Free(&array);
    }
}

TEST_F(HostileNumbers, InstanceDepthsAreHeldToTheLayerDepthRange) {
    // The depth variable is a float, held to the int32 range for its layer;
    // instance_create_depth reads its depth as an int32 argument (the low 32
    // bits of the number's int64 value).
    const struct {
        double depth;
        double layerDepth;
    } cases[] = {
        {kNaN, 0}, {kInf, 2147483647.0}, {-kInf, -2147483648.0}, {1e10, 2147483647.0}, {-1e10, -2147483648.0},
        {2147483648.0, 2147483647.0},
    };
    for (const auto& c : cases) {
        const auto created = double(int32_t(uint32_t(uint64_t(Real_TruncateToInt64(c.depth)))));
        RValue made{};
        RValue_InitUndefined(&made);
        EXPECT_EQ(Raised("instance_create_depth", {R(0), R(0), R(c.depth), R(0)}, &made), "") << c.depth;
        const CInstance* instance = Instance_FindById(int32_t(RValue_ToInt64(&made)));
        RValue_Free(&made);
        ASSERT_NE(instance, nullptr) << c.depth;
        EXPECT_EQ(Real("layer_get_depth", {R(instance->layer)}), created) << c.depth;
        RValue name{};
        Value_SetString(&name, "depth");
        EXPECT_EQ(Raised("variable_instance_set", {R(100001), name, R(c.depth)}), "") << c.depth;
        harness_.StepFrames(1);
        ASSERT_NE(Self(), nullptr);
        EXPECT_EQ(Real("layer_get_depth", {R(Self()->layer)}), c.layerDepth) << c.depth;
    }
}

TEST_F(HostileNumbers, ParticleDepthsAndColourBoundsAreHeld) {
    const double ps = Real("part_system_create", {});
    const double pt = Real("part_type_create", {});
    for (double hostile : kHostile) {
        EXPECT_EQ(Raised("part_system_depth", {R(ps), R(hostile)}), "") << hostile;
        harness_.StepFrames(1);  // the depth change is applied with the frame's pending changes
        for (const char* name : {"part_type_colour_rgb", "part_type_colour_hsv"}) {
            EXPECT_EQ(Raised(name, {R(pt), R(-hostile), R(hostile), R(hostile), R(hostile), R(0), R(hostile)}), "")
                << name;
            EXPECT_EQ(Raised("part_particles_create", {R(ps), R(0), R(0), R(pt), R(3)}), "") << name << " " << hostile;
        }
        harness_.StepFrames(1);
    }
}

TEST_F(HostileNumbers, HsvColoursOfHostileComponentsAreColours) {
    for (int component = 0; component < 3; ++component) {
        for (double hostile : kHostile) {
            std::vector<RValue> args = {R(100), R(200), R(255)};
            args[size_t(component)] = R(hostile);
            const double colour = Real("make_colour_hsv", std::move(args));
            EXPECT_TRUE(colour >= 0 && colour <= 0xFFFFFF) << component << " " << hostile;
        }
    }
}

TEST_F(HostileNumbers, WalksAreHeldToTheirLongestLength) {
    const struct {
        const char* name;
        double maximum;
        double walked;
    } cases[] = {
        {"move_contact_all", kNaN, 1000},  // as a maximum of 0: the default walk
        {"move_contact_all", -kInf, 1000},
        {"move_contact_all", kInf, 100000},  // held to the longest asked walk
        {"move_contact_solid", 2147483648.0, 100000},
    };
    for (const auto& c : cases) {
        Self()->SetPosition(0, 0);
        EXPECT_EQ(Raised(c.name, {R(0), R(c.maximum)}), "") << c.name;
        EXPECT_FLOAT_EQ(Self()->x, float(c.walked)) << c.name << " " << c.maximum;
        // Nothing in the way: the move_outside forms stop at once.
        EXPECT_EQ(Raised("move_outside_all", {R(0), R(c.maximum)}), "");
    }
    // move_and_collide's passes are held too: a free move of 100 pixels in
    // 2^31 - 1 asked passes ends where it should.
    for (double iterations : kHostile) {
        Self()->SetPosition(0, 0);
        EXPECT_EQ(Raised("move_and_collide", {R(100), R(0), R(-3), R(iterations)}), "") << iterations;
        // The count is cut to the low 32 bits of its int64 value.
        const auto passes = int32_t(uint32_t(uint64_t(Real_TruncateToInt64(iterations))));
        EXPECT_NEAR(Self()->x, passes > 0 ? 100.0f : 0.0f, 0.5f) << iterations;
    }
}

TEST_F(HostileNumbers, HandlesFlagsAndEventNumbersAreRefusedOrCut) {
    for (double hostile : kHostile) {
        EXPECT_EQ(Real("buffer_exists", {R(hostile)}), 0) << hostile;
        EXPECT_EQ(Raised("texture_set_stage", {R(0), R(hostile)}), "") << hostile;
        RValue mask{};
        Value_SetString(&mask, "*.none");
        EXPECT_EQ(Raised("file_find_first", {mask, R(hostile)}), "") << hostile;
        EXPECT_EQ(Raised("file_find_close", {}), "");
        EXPECT_EQ(Raised("event_user", {R(hostile)}), "") << hostile;
        EXPECT_EQ(Raised("screen_save_part", {RValue_MakeReal(0), R(hostile), R(hostile), R(-hostile), R(100)}), "");
    }
    // Pixels read far off a surface's left or top edge are clipped away.
    const double surface = Real("surface_create", {R(8), R(8)});
    for (double hostile : kHostile) {
        EXPECT_EQ(Raised("surface_getpixel", {R(surface), R(hostile), R(0)}), "") << hostile;
        EXPECT_EQ(Raised("surface_getpixel_ext", {R(surface), R(0), R(hostile)}), "") << hostile;
    }
    // A part whose clipped width or height comes to nothing writes no file.
    RValue file{};
    Value_SetString(&file, "part.png");
    RValue kept{};
    RValue_InitUndefined(&kept);
    RValue_Assign(&kept, &file);
    EXPECT_EQ(Raised("screen_save_part", {file, R(-2147483648.0), R(0), R(2147483647.0), R(10)}), "");
    EXPECT_EQ(Real("file_exists", {kept}), 0);
}

TEST_F(HostileNumbers, CollectorTargetsOfEveryNumberAreHeldAndStepped) {
    for (double hostile : kHostile) {
        EXPECT_EQ(Raised("gc_target_frame_time", {R(hostile)}), "") << hostile;
        // The frame's collector step works its budget out of the target.
        harness_.StepFrames(1);
        EXPECT_LE(std::fabs(Real("gc_get_target_frame_time", {})), 86400e6) << hostile;
    }
}

TEST_F(HostileNumbers, TheUnhandledExceptionHandlerEndsWithItsRun) {
    // A function number becomes a method struct of the run.
    int32_t abs = -1;
    ASSERT_TRUE(Function_FindByName("abs", &abs));
    EXPECT_EQ(Raised("exception_unhandled_handler", {R(abs)}), "");
    harness_.Stop();
    AppTest::ResetState();
    // The next run starts with no handler: setting one hands back undefined,
    // not the freed struct of the run before.
    SetUp();
    RValue previous{};
    RValue_InitUndefined(&previous);
    RValue none{};
    RValue_InitUndefined(&none);
    EXPECT_EQ(Raised("exception_unhandled_handler", {none}, &previous), "");
    EXPECT_EQ(RValue_Kind(&previous), VALUE_UNDEFINED);
    RValue_Free(&previous);
}


// Script numbers that reached float-to-integer casts unchecked, on the null
// graphics device: an image index of NaN or far out of range in precise
// collisions, and tile maps drawn at positions that are no number or far
// away, whose visible cell range was cast from them.
// The room's instance shows an 8 x 8 sprite of two frames with precise masks;
// tile set 0 has four 16 x 16 tiles with their image.
class HostileCasts : public HostileNumbers {
protected:
    HostileCasts() {
        nullGraphics_ = true;
        describe_ = [](databuild::Description& game) {
            databuild::Sprite sprite;
            sprite.name = "spr_precise";
            sprite.masks = true;
            sprite.frames = {databuild::Image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)},
                             databuild::Image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)}};
            game.sprites = std::vector<databuild::Sprite>{sprite};
            (*game.objects)[0].spriteWord = 0;
            databuild::TilesetDescription set;
            set.name = "ts_hostile";
            set.source = databuild::Image{64, 16, std::vector<uint8_t>(64 * 16 * 4, 255)};
            set.columns = 4;
            game.tilesets = std::vector<databuild::TilesetDescription>{set};
        };
    }
};

TEST_F(HostileCasts, PreciseCollisionsTakeAnyImageIndex) {
    for (double index : kHostile) {
        CInstance* self = Self();
        ASSERT_NE(self, nullptr);
        self->SetPosition(20, 20);
        RValue name = Text("image_index");
        EXPECT_EQ(Raised("variable_instance_set", {R(100001), name, R(index)}), "") << index;
        // The step's wrap of the index keeps what it cannot wrap.
        harness_.StepFrames(1);
        EXPECT_EQ(Raised("collision_point", {R(22), R(22), R(0), R(1), R(0)}), "") << index;
        EXPECT_EQ(Raised("collision_rectangle", {R(18), R(18), R(30), R(30), R(0), R(1), R(0)}), "") << index;
        EXPECT_EQ(Raised("collision_ellipse", {R(18), R(18), R(30), R(30), R(0), R(1), R(0)}), "") << index;
    }
}

TEST_F(HostileCasts, TileMapsDrawAtAnyPosition) {
    RValue made{};
    RValue_InitUndefined(&made);
    ASSERT_EQ(Raised("layer_tilemap_create", {Text("Instances"), R(0), R(0), R(0), R(4), R(4)}, &made), "");
    for (int32_t cell = 0; cell < 4; ++cell) {
        EXPECT_EQ(Raised("tilemap_set", {Shared(made), R(1 + cell % 3), R(cell), R(cell)}), "");
    }
    for (double position : kHostile) {
        EXPECT_EQ(Raised("draw_tilemap", {Shared(made), R(position), R(0)}), "") << position;
        EXPECT_EQ(Raised("draw_tilemap", {Shared(made), R(0), R(position)}), "") << position;
        // Drawn with the room, from the layer's and the map's own position.
        EXPECT_EQ(Raised("layer_x", {Text("Instances"), R(position)}), "") << position;
        harness_.StepFrames(1);
        EXPECT_EQ(Raised("layer_x", {Text("Instances"), R(0)}), "");
        EXPECT_EQ(Raised("tilemap_y", {Shared(made), R(position)}), "") << position;
        harness_.StepFrames(1);
        EXPECT_EQ(Raised("tilemap_y", {Shared(made), R(0)}), "");
    }
    RValue_Free(&made);
}

}  // namespace
