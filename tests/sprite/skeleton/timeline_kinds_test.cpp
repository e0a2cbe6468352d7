// Every curve timeline kind on the same keys: at keys and between them
// (linear, then stepped, then a Bezier), clamped at the duration and
// looping, and leaving the channels the kind does not name at setup.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runner/sprite/skeleton/animation_apply.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_json.h"

namespace skeleton_timeline_kind_tests {

using namespace skel;

// What a channel's key value does to its field.
enum class Op { Add, Scale, Set };

// The fields a kind may touch: the bone's seven, then the slot's colour
// (r, g, b, a) and dark colour (r, g, b).
enum Field { X, Y, Rotation, ScaleX, ScaleY, ShearX, ShearY, R, G, B, A, DarkR, DarkG, DarkB, FieldCount };

struct KindRow {
    const char* name;
    bool slot;
    // How the key's members are written: "x"/"y"/"value" members take one
    // channel each; "color" (with alpha when 4 channels, else 3), "light"
    // and "dark" take their channels as hex.
    std::vector<std::pair<const char*, int>> members;  // member, channels it holds
    std::vector<Field> fields;                         // per channel
    Op op;
};

const std::vector<KindRow>& Rows() {
    static const std::vector<KindRow> rows = {
        {"rotate", false, {{"value", 1}}, {Rotation}, Op::Add},
        {"translate", false, {{"x", 1}, {"y", 1}}, {X, Y}, Op::Add},
        {"translatex", false, {{"value", 1}}, {X}, Op::Add},
        {"translatey", false, {{"value", 1}}, {Y}, Op::Add},
        {"scale", false, {{"x", 1}, {"y", 1}}, {ScaleX, ScaleY}, Op::Scale},
        {"scalex", false, {{"value", 1}}, {ScaleX}, Op::Scale},
        {"scaley", false, {{"value", 1}}, {ScaleY}, Op::Scale},
        {"shear", false, {{"x", 1}, {"y", 1}}, {ShearX, ShearY}, Op::Add},
        {"shearx", false, {{"value", 1}}, {ShearX}, Op::Add},
        {"sheary", false, {{"value", 1}}, {ShearY}, Op::Add},
        {"rgba", true, {{"color", 4}}, {R, G, B, A}, Op::Set},
        {"rgb", true, {{"color", 3}}, {R, G, B}, Op::Set},
        {"alpha", true, {{"value", 1}}, {A}, Op::Set},
        {"rgba2", true, {{"light", 4}, {"dark", 3}}, {R, G, B, A, DarkR, DarkG, DarkB}, Op::Set},
        {"rgb2", true, {{"light", 3}, {"dark", 3}}, {R, G, B, DarkR, DarkG, DarkB}, Op::Set},
    };
    return rows;
}

// Setup values: bone b at x 10, y 5, rotation 30, scale (2, 3), shear
// (1, 2); slot s white with dark colour 336699.
constexpr float kSetup[FieldCount] = {10, 5, 30, 2, 3, 1, 2, 1, 1, 1, 1, 0.2f, 0.4f, 0.6f};

// Key values per key, shifted by channel so each channel differs: bone
// offsets, scale factors, colour bytes (multiples of 0x33, exact in hex).
constexpr float kOffsets[6] = {0, 10, 20, 40, 30, 5};
constexpr float kFactors[6] = {1, 2, 3, 5, 4, 0.5f};
constexpr int kBytes[6] = {0x00, 0x33, 0x66, 0x99, 0xcc, 0xff};

float KeyValue(const KindRow& row, int key, int channel) {
    const int i = (key + channel) % 6;
    if (row.slot) return float(kBytes[i]) / 255.0f;
    return row.op == Op::Scale ? kFactors[i] : kOffsets[i];
}

// Keys at 0, 1, 2 and 3: linear to the second, stepped to the third, then
// a Bezier per channel with handles (2.25, v2) and (2.75, v2), which is at
// v2 + (v3 - v2) / 8 halfway.
std::string Keys(const KindRow& row) {
    std::string out = "[";
    for (int key = 0; key < 4; ++key) {
        out += key ? ", {" : "{";
        out += "\"time\": " + std::to_string(key);
        int channel = 0;
        for (const auto& [member, count] : row.members) {
            out += std::string(", \"") + member + "\": ";
            if (!row.slot || std::string(member) == "value") {
                out += std::to_string(KeyValue(row, key, channel++));
                continue;
            }
            out += '"';
            for (int c = 0; c < count; ++c) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", kBytes[(key + channel++) % 6]);
                out += hex;
            }
            out += '"';
        }
        if (key == 1) out += ", \"curve\": \"stepped\"";
        if (key == 2) {
            out += ", \"curve\": [";
            for (size_t c = 0; c < row.fields.size(); ++c) {
                const std::string v = std::to_string(KeyValue(row, 2, int(c)));
                out += (c ? ", " : "") + std::string("2.25, ") + v + ", 2.75, " + v;
            }
            out += "]";
        }
        out += "}";
    }
    return out + "]";
}

// The channel's value at a sample time in [0, 3], as the keys above give.
float Expected(const KindRow& row, int channel, float time) {
    const auto v = [&](int key) { return KeyValue(row, key, channel); };
    if (time <= 1) return v(0) + (v(1) - v(0)) * time;
    if (time < 2) return v(1);
    if (time == 2.5f) return v(2) + (v(3) - v(2)) / 8;
    return time >= 3 ? v(3) : v(2);
}

std::vector<float> Read(const Skeleton& skeleton) {
    const Bone& b = *skeleton.bones[1];
    const Slot& s = *skeleton.slots[0];
    return {b.x,       b.y,       b.rotation, b.scaleX,  b.scaleY,  b.shearX, b.shearY,
            s.color.r, s.color.g, s.color.b,  s.color.a, s.darkColor.r, s.darkColor.g, s.darkColor.b};
}

TEST(TimelineKinds, EachKindAtAndBetweenKeysClampedAndLooping) {
    struct Sample {
        float time;
        bool loop;
        float at;  // the time within the keys it stands for
    };
    const Sample samples[] = {
        {0, false, 0},   {0.5f, false, 0.5f}, {1, false, 1},    {1.5f, false, 1.5f}, {2, false, 2},
        {2.5f, false, 2.5f}, {3, false, 3}, {9, false, 3}, {3.5f, true, 0.5f}, {8.5f, true, 2.5f},
    };
    for (const KindRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        const std::string timelines = std::string("{\"") + row.name + "\": " + Keys(row) + "}";
        const std::string text =
            std::string(R"({"bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 10, "y": 5,
                "rotation": 30, "scaleX": 2, "scaleY": 3, "shearX": 1, "shearY": 2}],
              "slots": [{"name": "s", "bone": "b", "color": "ffffffff", "dark": "336699"}],
              "animations": {"a": {)") +
            (row.slot ? "\"slots\": {\"s\": " : "\"bones\": {\"b\": ") + timelines + "}}}}";
        SkeletonJson json(static_cast<Atlas*>(nullptr));
        std::unique_ptr<SkeletonData> data(json.ReadSkeletonData(text.data(), text.size()));
        ASSERT_NE(data, nullptr) << json.Error() << "\n" << text;
        ASSERT_EQ(data->animations.size(), 1u);
        EXPECT_FLOAT_EQ(data->animations[0]->duration, 3);
        for (const Sample& sample : samples) {
            SCOPED_TRACE("time " + std::to_string(sample.time) + (sample.loop ? " looping" : ""));
            Skeleton skeleton(*data);
            Animation_Apply(*data->animations[0], skeleton, -1, sample.time, sample.loop, nullptr, 1,
                            MixBase::Setup);
            std::vector<float> want(kSetup, kSetup + FieldCount);
            for (size_t c = 0; c < row.fields.size(); ++c) {
                const float value = Expected(row, int(c), sample.at);
                const Field f = row.fields[c];
                want[f] = row.op == Op::Add ? kSetup[f] + value : row.op == Op::Scale ? kSetup[f] * value : value;
            }
            const std::vector<float> got = Read(skeleton);
            for (int f = 0; f < FieldCount; ++f) EXPECT_NEAR(got[size_t(f)], want[size_t(f)], 2e-4) << "field " << f;
        }
    }
}

// A curve that overshoots and a key outside 0 .. 1 leave colours within it.
TEST(TimelineKinds, ColoursStayWithinZeroToOne) {
    const char text[] = R"({"bones": [{"name": "root"}],
        "slots": [{"name": "s", "bone": "root"}, {"name": "t", "bone": "root"}],
        "animations": {"a": {"slots": {
            "s": {"rgba": [{"color": "00000000", "curve": [0.25, 3, 0.75, 3, 0.25, -3, 0.75, -3, 0.25, 0, 0.75, 0,
                                                           0.25, 0, 0.75, 0]},
                           {"time": 1, "color": "ffffffff"}]},
            "t": {"alpha": [{"value": 1.5}, {"time": 1, "value": -0.5}]}}}}})";
    SkeletonJson json(static_cast<Atlas*>(nullptr));
    std::unique_ptr<SkeletonData> data(json.ReadSkeletonData(text, sizeof text - 1));
    ASSERT_NE(data, nullptr) << json.Error();
    struct Case {
        float time;
        float sr, sg, ta;
    };
    // At 0.5 the red curve is at 2.375 and the green one at -1.875.
    const Case cases[] = {{0, 0, 0, 1}, {0.5f, 1, 0, 0.5f}, {1, 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Skeleton skeleton(*data);
        Animation_Apply(*data->animations[0], skeleton, -1, c.time, false, nullptr, 1, MixBase::Setup);
        EXPECT_FLOAT_EQ(skeleton.slots[0]->color.r, c.sr);
        EXPECT_FLOAT_EQ(skeleton.slots[0]->color.g, c.sg);
        EXPECT_FLOAT_EQ(skeleton.slots[1]->color.a, c.ta);
    }
}

// Between keys a rotation runs over the keys' own values (a 300 degree
// turn passes 150 halfway); only the mix from the base takes the shorter way.
TEST(TimelineKinds, RotationBetweenKeysFollowsTheKeysValues) {
    const char text[] = R"({"bones": [{"name": "root"}, {"name": "b", "parent": "root"}],
        "animations": {"a": {"bones": {"b": {"rotate": [{"value": 0}, {"time": 1, "value": 300}]}}}}})";
    SkeletonJson json(static_cast<Atlas*>(nullptr));
    std::unique_ptr<SkeletonData> data(json.ReadSkeletonData(text, sizeof text - 1));
    ASSERT_NE(data, nullptr) << json.Error();
    Skeleton skeleton(*data);
    Animation_Apply(*data->animations[0], skeleton, -1, 0.5f, false, nullptr, 1, MixBase::Setup);
    EXPECT_NEAR(skeleton.bones[1]->rotation, 150, 1e-4);
    Animation_Apply(*data->animations[0], skeleton, -1, 1, false, nullptr, 1, MixBase::Setup);
    EXPECT_NEAR(skeleton.bones[1]->rotation, -60, 1e-4) << "300 degrees is 60 back";
}

}  // namespace skeleton_timeline_kind_tests
