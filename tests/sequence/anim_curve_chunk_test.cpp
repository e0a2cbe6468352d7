// The ACRV chunk written by the data builder and read back, and chunks that
// point outside the file or count below zero, which fail the load naming
// the curve instead of being followed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/gamedata/game_data_file.h"
#include "tests/sequence/anim_curve_test_support.h"
#include "tools/databuild/databuild.h"

namespace anim_curve_chunk_tests {
namespace {

using databuild::CurveChannelDescription;
using databuild::CurveDescription;

// The helpers chain: Curves gives the descriptions, File builds them into bytes, FindChunk locates
// the chunk in those bytes, and Load runs the loader on it. Put32 and Get32 work on the built
// bytes between those steps, to read record offsets and to spoil single fields.
class AnimCurveChunk : public AnimCurveTest {
protected:
    // The order matters to the tests, which use the positions as curve indices: 0 is a full curve,
    // 1 is absent and 2 has no name.
    static std::vector<CurveDescription> Curves() {
        CurveDescription bounce;
        bounce.name = "ac_inventory_bounce";
        CurveChannelDescription scale;
        scale.name = "scale";
        scale.type = ANIMCURVE_CATMULL_ROM;
        scale.iterations = 16;
        scale.points = {{0, 1, 0, 0, 0, 0},
                        {0.2f, 0.88f, 0, 0, 0, 0},
                        {0.45f, 1.08f, 0, 0, 0, 0},
                        {0.7f, 0.97f, 0, 0, 0, 0},
                        {1, 1, 0, 0, 0, 0}};
        bounce.channels = {scale};
        CurveDescription absent;
        absent.present = false;
        CurveDescription unnamed;  // no name, an unnamed bezier channel with handles, an empty channel
        CurveChannelDescription ease;
        ease.type = ANIMCURVE_BEZIER;
        ease.iterations = 4;
        // The handles are non-zero and mostly differ from each other, so a reader that swaps the
        // in and out handles, or x and y, gives a mismatch in the round trip.
        ease.points = {{0, 0, -0.1f, 0.5f, 0.3f, 0}, {1, 1, -0.3f, 0, 0.2f, 0.25f}};
        CurveChannelDescription empty;
        empty.name = "";
        empty.type = ANIMCURVE_LINEAR;
        // A negative iteration count is legal in the data: the round trip expects -3 back as it
        // stands, so the loader must neither clamp nor reject it.
        empty.iterations = -3;
        unnamed.channels = {ease, empty};
        return {bounce, absent, unnamed};
    }

    static std::vector<uint8_t> File(const std::vector<CurveDescription>& curves) {
        databuild::Description d;
        d.curves = curves;
        return databuild::Build(d);
    }

    // The ACRV chunk's data offset and size in a built file.
    static bool FindChunk(std::vector<uint8_t>& bytes, uint32_t* offset, uint32_t* size) {
        // The file object is built on the vector's own memory, and chunk pointers point into it.
        // That is why subtracting bytes.data() gives a file offset, which stays valid for a copy
        // of the same bytes.
        GameDataFile file(bytes.data(), bytes.size());
        ChunkWalk walk(file);
        GameDataChunk chunk;
        while (walk.Next(&chunk)) {
            if (chunk.tag == ChunkTag("ACRV")) {
                *offset = uint32_t(chunk.data - bytes.data());
                *size = chunk.size;
                return true;
            }
        }
        // The two outputs are left untouched when there is no such chunk, so callers set them
        // beforehand and assert on the result.
        return false;
    }

    // Loads the ACRV chunk of the bytes; the load's error, or "".
    static std::string Load(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t size) {
        GameDataFile file(bytes.data(), bytes.size());
        // The size is passed separately from the bytes, so a test can claim a shorter chunk than
        // the file holds.
        const bool ok = AnimCurve_LoadChunk(bytes.data() + offset, size, file);
        // The return value and the file's failure state must agree. EXPECT is used because the
        // ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(ok, !file.Failed());
        return file.Error();
    }

    // Copies four bytes in the host's byte order, so the position needs no alignment. There is no
    // range check: at + 4 must not exceed the size of the vector.
    static void Put32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
        std::memcpy(bytes.data() + at, &value, 4);
    }
    static uint32_t Get32(const std::vector<uint8_t>& bytes, uint32_t at) {
        uint32_t value;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }
};

TEST_F(AnimCurveChunk, WrittenCurvesReadBackWhole) {
    const std::vector<CurveDescription> curves = Curves();
    std::vector<uint8_t> bytes = File(curves);
    uint32_t offset = 0, size = 0;
    ASSERT_TRUE(FindChunk(bytes, &offset, &size));
    ASSERT_EQ(Load(bytes, offset, size), "");

    // Slot count, live count and the null at index 1 together show that an absent curve still
    // takes up its place, which keeps the later curve at index 2.
    ASSERT_EQ(AnimCurveManager::SlotCount(), 3);
    EXPECT_EQ(AnimCurveManager::LiveCount(), 3) << "empty entries count as used";
    EXPECT_EQ(AnimCurveManager::GetCurve(1), nullptr);
    for (int32_t i : {0, 2}) {
        SCOPED_TRACE(i);
        const CurveDescription& want = curves[size_t(i)];
        const CAnimCurve* got = AnimCurveManager::GetCurve(i);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->index, i);
        EXPECT_TRUE(got->loadedFromGameData);
        EXPECT_EQ(got->name, want.name);
        // Sizes are asserted before the loops index both sides, so a short read stops the test
        // instead of running past the end of a vector.
        ASSERT_EQ(got->channels.size(), want.channels.size());
        for (size_t c = 0; c < want.channels.size(); ++c) {
            const CAnimCurveChannel* channel = got->channels[c];
            const CurveChannelDescription& w = want.channels[c];
            EXPECT_EQ(channel->name, w.name);
            EXPECT_EQ(channel->type, w.type);
            EXPECT_EQ(channel->iterations, w.iterations);
            ASSERT_EQ(channel->points.size(), w.points.size());
            for (size_t p = 0; p < w.points.size(); ++p) {
                const CCurvePoint* point = channel->points[p];
                // The order follows the six numbers of a point description: position, value, in
                // handle x and y, out handle x and y.
                const float fields[6] = {point->posx,      point->value,      point->inHandleX,
                                         point->inHandleY, point->outHandleX, point->outHandleY};
                // Exact comparison is right for these floats, since they are stored and read back
                // without arithmetic.
                for (int f = 0; f < 6; ++f) EXPECT_EQ(fields[f], w.points[p][size_t(f)]) << p << "." << f;
            }
        }
    }
    EXPECT_EQ(AnimCurveManager::FindByName("ac_inventory_bounce"), 0);
    // The lookup by name is case-sensitive, and -1 means not found.
    EXPECT_EQ(AnimCurveManager::FindByName("AC_INVENTORY_BOUNCE"), -1);
    EXPECT_EQ(AnimCurveManager::FindByName(""), -1) << "unnamed curves are skipped";
    EXPECT_EQ(AnimCurveManager::ListIds(), (std::vector<int32_t>{0, 2}));
    // Starting from -1 shows that the lookup itself stored the kind.
    AssetKind kind = -1;
    EXPECT_EQ(Asset_FindByName("ac_inventory_bounce", &kind), 0);
    EXPECT_EQ(kind, ASSET_ANIMCURVE);

    // Every slot counts as used, so the first curve made doubles the table
    // and takes the empty entry.
    CAnimCurve* made = AnimCurveManager::CreateCurve();
    // Index 1 is the absent entry's slot. The table grows from 3 to 6 although that slot was free,
    // because the growth goes by the live count, which was already 3.
    EXPECT_EQ(made->index, 1);
    EXPECT_EQ(AnimCurveManager::SlotCount(), 6);
    EXPECT_FALSE(made->loadedFromGameData);
}

TEST_F(AnimCurveChunk, HostileChunksFailTheLoadNamingTheCurve) {
    const std::vector<uint8_t> good = File(Curves());
    // FindChunk takes a non-const vector, so the search runs on a copy. The offsets it finds hold
    // for the good bytes and for the copies made in the loop.
    std::vector<uint8_t> probe = good;
    uint32_t chunk = 0, size = 0;
    ASSERT_TRUE(FindChunk(probe, &chunk, &size));
    // The chunk has its entry count at byte 4 and the entry offsets from byte 8, four bytes each,
    // so entry 2 is at 8 + 2 * 4 = 16. The offsets count from the start of the file, so they index
    // the bytes directly.
    const uint32_t curve0 = Get32(good, chunk + 8);
    const uint32_t curve2 = Get32(good, chunk + 16);
    // The first channel record follows the curve's 12 bytes, of which the name offset is at 0 and
    // the channel count at 8. Within a channel the cases use the name offset at 0 and the point
    // count at 12.
    const uint32_t channel0 = curve0 + 12;
    const uint32_t fileSize = uint32_t(good.size());
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* expected;  // a part of the message
    };
    // Counts are read as signed 32-bit numbers: 0xFFFFFFFF is -1 and 0x7FFFFFFF is 2147483647, a
    // count whose size in bytes no longer fits in 32 bits. The record at fileSize - 4 begins
    // inside the file but has just four bytes left.
    const Case cases[] = {
        {"negative entry count", [&](auto& b) { Put32(b, chunk + 4, 0xFFFFFFFF); }, "negative entry count -1"},
        {"entry count past the chunk", [&](auto& b) { Put32(b, chunk + 4, 1000000); },
         "1000000 entry offsets do not fit"},
        {"record outside the file", [&](auto& b) { Put32(b, chunk + 16, fileSize - 4); },
         "curve 2: its record at offset"},
        {"negative channel count", [&](auto& b) { Put32(b, curve2 + 8, 0x80000000); },
         "curve 2: negative channel count"},
        {"channel count past the file", [&](auto& b) { Put32(b, curve2 + 8, 0x7FFFFFFF); }, "curve 2: "},
        {"point count past the file", [&](auto& b) { Put32(b, channel0 + 12, 0x7FFFFFFF); },
         "curve 0: the 2147483647 points of channel 0 run past the end of the file"},
        {"negative point count", [&](auto& b) { Put32(b, channel0 + 12, 0xFFFFFFF0); },
         "curve 0: channel 0 has a negative point count"},
        {"name outside the file", [&](auto& b) { Put32(b, curve0, fileSize + 100); },
         "curve 0: its name lies outside the file"},
        {"name without its zero", [&](auto& b) {
             // Three letters go on the end with no zero after them, so a reader looking for the
             // end of the name meets the end of the file first.
             b.insert(b.end(), {'a', 'b', 'c'});
             // The old file size is now the offset of the appended 'a', so the name starts inside
             // the file and fails for its missing end.
             Put32(b, curve0, fileSize);
         },
         "curve 0: its name lies outside the file or has no end"},
        {"channel name outside the file", [&](auto& b) { Put32(b, channel0, 0xFFFFFFFF); },
         "curve 0: the name of channel 0"},
        {"chunk too short", [&](auto&) {}, "cannot hold the entry count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps one case's damage out of the next.
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        // The count occupies bytes 4 to 7, so a size of 6 cuts through it. This case leaves the
        // bytes alone and changes just the size given to the loader.
        const uint32_t chunkSize = std::string(c.what) == "chunk too short" ? 6 : size;
        const std::string error = Load(bytes, chunk, chunkSize);
        EXPECT_NE(error.find("ACRV chunk: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(AnimCurveManager::SlotCount(), 0) << "nothing of a bad chunk is kept";
    }
}

TEST_F(AnimCurveChunk, TheJsonDescriptionCarriesCurves) {
    databuild::Description d;
    std::string error;
    ASSERT_TRUE(databuild::DescriptionFromJson(
        R"({"curves": [{"name": "ac_a", "channels": [{"name": "x", "type": 2, "iterations": 3,
            "points": [[0, 1], [1, 2, -0.5, 0, 0.5, 0.25]]}]}, null, {"channels": []}]})",
        &d, &error))
        << error;
    ASSERT_TRUE(d.curves.has_value());
    // The null in the list keeps its place as an absent curve, so the count is 3 and the later
    // curve stays at index 2.
    ASSERT_EQ(d.curves->size(), 3u);
    EXPECT_EQ((*d.curves)[0].name, "ac_a");
    EXPECT_EQ((*d.curves)[0].channels[0].type, 2);
    // This point is written with all six numbers, while the one before it gives just position and
    // value, so both forms have to parse.
    EXPECT_EQ((*d.curves)[0].channels[0].points[1], (databuild::CurvePointDescription{1, 2, -0.5f, 0, 0.5f, 0.25f}));
    EXPECT_FALSE((*d.curves)[1].present);
    EXPECT_FALSE((*d.curves)[2].name.has_value());

    // Pairs of a JSON text and a part of its expected message: a point with one number, a type
    // given as a word, and a curve that is a number.
    const char* bad[][2] = {
        {R"({"curves": [{"channels": [{"points": [[0]]}]}]})", "curve 0 channel 0 point 0 must be"},
        {R"({"curves": [{"channels": [{"type": "bezier"}]}]})", "curve 0 channel 0: type must be an integer"},
        {R"({"curves": [3]})", "curve 0 must be an object or null"},
    };
    for (const auto& [json, message] : bad) {
        SCOPED_TRACE(json);
        // Without this a message left by the previous text could satisfy the search below.
        error.clear();
        EXPECT_FALSE(databuild::DescriptionFromJson(json, &d, &error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace anim_curve_chunk_tests
