// The comparison of two runs' frame digests on hand-made streams: equal
// streams give no difference; one item changed at a frame is named with
// that frame, the first such frame when later ones differ too.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/replay.h"

namespace digest_compare_test {

using replay::FrameDigest;

// Ten frames of a small game: one room, two instances moving right, a few
// globals, the picture every 60 frames (none within ten) left out.
std::vector<FrameDigest> Stream(int32_t frames = 10) {
    std::vector<FrameDigest> stream;
    for (int32_t n = 1; n <= frames; ++n) {
        FrameDigest d;
        d.step = n;
        d.frameCounter = n;
        d.room = 2;
        for (uint32_t w = 0; w < 16; ++w) d.random.words[w] = w * 7919u + uint32_t(n);
        d.random.index = uint32_t(n) % 16;
        d.instances = {{100001, 4, 0x41200000u + uint32_t(n), 0x41a00000u, 0, 3},
                       {100007, 9, 0x42c80000u, 0x42c80000u, uint32_t(n), -1}};
        d.globals = {{"dust", 11}, {"has_board", 12}, {"lives", 13}};
        stream.push_back(d);
    }
    return stream;
}

struct Case {
    const char* what;
    int32_t frame;  // 1-based; the change is made from this frame on
    std::function<void(FrameDigest&)> change;
    const char* expected;
    const char* swapped = nullptr;  // with the runs swapped, when it reads otherwise
};

TEST(DigestCompare, NamesTheFirstFrameAndTheItemThatDiffer) {
    EXPECT_EQ(replay::FirstDifference(Stream(), Stream()), "");
    const Case cases[] = {
        {"a global's value", 7, [](FrameDigest& d) { d.globals[1].second = 14; }, "frame 7, global has_board"},
        {"a global only in one run", 4, [](FrameDigest& d) { d.globals.push_back({"zeal", 15}); },
         "frame 4, global zeal"},
        {"a global missing", 5, [](FrameDigest& d) { d.globals.erase(d.globals.begin()); }, "frame 5, global dust"},
        {"the room", 3, [](FrameDigest& d) { d.room = 5; }, "frame 3, room"},
        {"the frame counter", 9, [](FrameDigest& d) { ++d.frameCounter; }, "frame 9, frame counter"},
        {"the random state", 2, [](FrameDigest& d) { d.random.words[15] ^= 1; }, "frame 2, random state"},
        {"an instance's x by one bit", 6, [](FrameDigest& d) { d.instances[0].x ^= 1; }, "frame 6, instance 100001 x"},
        {"an instance's image_index", 8, [](FrameDigest& d) { d.instances[1].imageIndex += 1; },
         "frame 8, instance 100007 image_index"},
        {"an instance's sprite", 1, [](FrameDigest& d) { d.instances[1].spriteIndex = 4; },
         "frame 1, instance 100007 sprite_index"},
        {"an extra instance", 10, [](FrameDigest& d) { d.instances.push_back({100009, 1, 0, 0, 0, -1}); },
         "frame 10, instance 100009 in one run only"},
        {"another instance at the same place", 3, [](FrameDigest& d) { d.instances[1].id = 100008; },
         "frame 3, instance 100007 against instance 100008", "frame 3, instance 100008 against instance 100007"},
        {"the picture", 5, [](FrameDigest& d) { d.picture = 12345; }, "frame 5, picture"},
    };
    for (const Case& c : cases) {
        std::vector<FrameDigest> changed = Stream();
        for (size_t n = size_t(c.frame - 1); n < changed.size(); ++n) c.change(changed[n]);
        EXPECT_EQ(replay::FirstDifference(Stream(), changed), c.expected) << c.what;
        EXPECT_EQ(replay::FirstDifference(changed, Stream()), c.swapped ? c.swapped : c.expected)
            << c.what << ", the runs swapped";
    }
}

TEST(DigestCompare, AGlobalChangedAtOneFrameOnlyAndARunCutShort) {
    std::vector<FrameDigest> changed = Stream();
    changed[3].globals[2].second = 16;
    EXPECT_EQ(replay::FirstDifference(Stream(), changed), "frame 4, global lives");
    // Equal up to where the shorter run ends: the frame after it.
    EXPECT_EQ(replay::FirstDifference(Stream(), Stream(6)), "frame 7, frame count");
    EXPECT_EQ(replay::FirstDifference(Stream(0), Stream(0)), "");
}

// Values that a comparison by number would take as equal read differently:
// the sign of zero, a real against a bool, an int32 or an int64 of the same
// number; equal values read the same.
TEST(DigestCompare, ValuesAreWrittenBitForBit) {
    const auto text = [](RValue value) {
        std::string out;
        int64_t budget = 10;
        replay::AppendValue(out, &value, 4, budget);
        return out;
    };
    RValue yes{};
    RValue_InitBool(&yes, true);
    const std::vector<std::string> texts = {text(RValue_MakeReal(0.0)), text(RValue_MakeReal(-0.0)),
                                            text(RValue_MakeReal(1.0)), text(yes), text(RValue_MakeInt32(1)),
                                            text(RValue_MakeInt64(1))};
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = i + 1; j < texts.size(); ++j) EXPECT_NE(texts[i], texts[j]) << i << " " << j;
    }
    EXPECT_EQ(text(RValue_MakeReal(1.0)), texts[2]);
    EXPECT_EQ(texts[0], "r0000000000000000");
}

}  // namespace digest_compare_test
