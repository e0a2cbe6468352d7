// Path assets and the path registry without a running game: defaults, the
// computed polyline of straight and smooth paths, positions, point edits and
// transformations, the registry's indices and names, the PATH chunk written
// by the data builder and read back (and hostile chunks refused), and path
// drawing recorded on the null graphics device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/gfx/draw_colour.h"
#include "runner/physics/path_asset.h"
#include "tests/gfx/gfx_test_support.h"
#include "tools/databuild/databuild.h"

namespace path_asset_tests {

namespace {

struct XY {
    float x, y;
};

std::vector<XY> ComputedOf(const PathAsset& path) {
    std::vector<XY> out;
    for (const PathComputedPoint& p : path.Computed()) out.push_back({p.x, p.y});
    return out;
}

void ExpectPoints(const std::vector<XY>& got, const std::vector<XY>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << i;
    }
}

PathAsset Straight(std::initializer_list<XY> points, bool closed) {
    PathAsset path;
    path.SetClosed(closed);
    for (const XY& p : points) path.AddPoint(p.x, p.y, 100);
    return path;
}

}  // namespace

TEST(PathAsset, ANewPathHasTheDefaults) {
    const PathAsset path;
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_EQ(path.GetKind(), 0u);
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 4u);
    EXPECT_EQ(path.GetNumber(), 0);
    const PathPosition at = path.GetPosition(0.5f);
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.y, 0.0f);
    EXPECT_EQ(at.speed, 100.0f);
    float cx = -1, cy = -1;
    path.GetCentre(&cx, &cy);
    EXPECT_EQ(cx, 0.0f);
    EXPECT_EQ(cy, 0.0f);
}

TEST(PathAsset, StraightPathsComputeTheirPolylineAndPositions) {
    const PathAsset closed = Straight({{0, 0}, {10, 0}}, true);
    ExpectPoints(ComputedOf(closed), {{0, 0}, {10, 0}, {0, 0}});
    EXPECT_FLOAT_EQ(closed.GetLength(), 20.0f);
    struct Case {
        float t;
        XY at;
    };
    const Case cases[] = {{0.75f, {5, 0}}, {0.25f, {5, 0}}, {0.5f, {10, 0}}, {-3.0f, {0, 0}}, {7.0f, {0, 0}},
                          {NAN, {0, 0}}};
    for (const Case& c : cases) {
        const PathPosition p = closed.GetPosition(c.t);
        EXPECT_NEAR(p.x, c.at.x, 1e-5) << c.t;
        EXPECT_NEAR(p.y, c.at.y, 1e-5) << c.t;
    }
    // Point speeds are interpolated along the segment.
    PathAsset speeds;
    speeds.SetClosed(false);
    speeds.AddPoint(0, 0, 100);
    speeds.AddPoint(100, 0, 50);
    EXPECT_FLOAT_EQ(speeds.GetSpeed(0.5f), 75.0f);
    EXPECT_FLOAT_EQ(speeds.GetX(0.25f), 25.0f);
    // One point, or a length of 0, gives the first point.
    const PathAsset one = Straight({{3, 4}}, false);
    EXPECT_EQ(one.GetX(0.7f), 3.0f);
    const PathAsset same = Straight({{3, 4}, {3, 4}}, false);
    EXPECT_EQ(same.GetY(0.7f), 4.0f);
}

TEST(PathAsset, SmoothPathsFollowCurvesThroughTheLegMidpoints) {
    // Two points: the straight segment, whatever the precision.
    PathAsset two = Straight({{0, 0}, {40, 30}}, false);
    two.SetKind(1);
    ExpectPoints(ComputedOf(two), {{0, 0}, {40, 30}});
    EXPECT_FLOAT_EQ(two.GetLength(), 50.0f);

    // Three points at precision 1: start, the one curve midpoint, end.
    PathAsset three = Straight({{0, 0}, {100, 0}, {100, 100}}, false);
    three.SetKind(1);
    three.SetPrecision(1);
    // Segment mid(A, B) = (50, 0), B = (100, 0), mid(B, C) = (100, 50):
    // M = (50 + 200 + 100, 0 + 0 + 50) / 4.
    ExpectPoints(ComputedOf(three), {{0, 0}, {87.5f, 12.5f}, {100, 100}});
    // Deeper precision adds points symmetrically and stays on the ends.
    three.SetPrecision(3);
    const std::vector<XY> deep = ComputedOf(three);
    EXPECT_EQ(deep.size(), 2u + 7u);
    EXPECT_EQ(deep.front().x, 0.0f);
    EXPECT_EQ(deep.back().y, 100.0f);

    // Legs of 4 pixels or less stop the subdivision early.
    PathAsset tiny = Straight({{0, 0}, {4, 0}, {4, 4}}, false);
    tiny.SetKind(1);
    tiny.SetPrecision(8);
    EXPECT_EQ(tiny.Computed().size(), 3u);

    // A closed smooth path ends on a copy of its first computed point; with
    // precision 0 nothing is computed and positions read (0, 0).
    PathAsset loop = Straight({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
    loop.SetKind(1);
    loop.SetPrecision(2);
    const std::vector<XY> ring = ComputedOf(loop);
    ASSERT_EQ(ring.size(), 4u * 3u + 1u);
    EXPECT_EQ(ring.front().x, ring.back().x);
    EXPECT_EQ(ring.front().y, ring.back().y);
    loop.SetPrecision(0);
    EXPECT_TRUE(loop.Computed().empty());
    EXPECT_EQ(loop.GetLength(), 0.0f);
    EXPECT_EQ(loop.GetX(0.5f), 0.0f);
}

TEST(PathAsset, SettersClampAndPointEditsIgnoreIndicesOutOfRange) {
    PathAsset path;
    path.SetPrecision(12);
    EXPECT_EQ(path.GetPrecision(), 8u);
    path.SetPrecision(-3);
    EXPECT_EQ(path.GetPrecision(), 0u);
    for (int32_t kind : {5, -1, 2}) {
        path.SetKind(1);
        path.SetKind(kind);
        EXPECT_EQ(path.GetKind(), 0u) << kind;
    }

    path.SetClosed(false);
    EXPECT_EQ(path.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(path.AddPoint(10, 0, 100), 1);
    path.InsertPoint(1, 5, 5, 50);
    path.InsertPoint(4, 9, 9, 9);   // past count: nothing
    path.InsertPoint(-1, 9, 9, 9);  // nothing
    path.InsertPoint(3, 20, 0, 100);
    ASSERT_EQ(path.GetNumber(), 4);
    EXPECT_EQ(path.GetPoint(1).speed, 50.0f);
    path.ChangePoint(4, 1, 1, 1);  // nothing
    path.ChangePoint(0, -10, 0, 100);
    path.DeletePoint(-1);
    path.DeletePoint(1);
    ASSERT_EQ(path.GetNumber(), 3);
    EXPECT_EQ(path.GetPoint(0).x, -10.0f);
    EXPECT_EQ(path.GetPoint(1).x, 10.0f);
    EXPECT_FLOAT_EQ(path.GetLength(), 30.0f);
    for (int32_t i : {3, -1, 100}) {
        const PathPoint p = path.GetPoint(i);
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.speed, 1.0f);
    }

    // Appending a path to itself doubles its points as they were.
    path.Append(path);
    EXPECT_EQ(path.GetNumber(), 6);
    path.ClearPoints();
    EXPECT_EQ(path.GetNumber(), 0);
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_FALSE(path.GetClosed()) << "clearing keeps the flags";
}

TEST(PathAsset, TransformationsWorkAboutTheCentre) {
    struct Case {
        const char* what;
        void (*apply)(PathAsset&);
        std::vector<XY> points;
    };
    // The points (0, 0), (20, 0), (20, 10): centre (10, 5).
    const Case cases[] = {
        {"shift", [](PathAsset& p) { p.Shift(3, -2); }, {{3, -2}, {23, -2}, {23, 8}}},
        {"rescale", [](PathAsset& p) { p.Rescale(2, 0.5f); }, {{-10, 2.5f}, {30, 2.5f}, {30, 7.5f}}},
        {"flip", [](PathAsset& p) { p.Flip(); }, {{0, 10}, {20, 10}, {20, 0}}},
        {"mirror", [](PathAsset& p) { p.Mirror(); }, {{20, 0}, {0, 0}, {0, 10}}},
        {"reverse", [](PathAsset& p) { p.Reverse(); }, {{20, 10}, {20, 0}, {0, 0}}},
        // 90 degrees counter-clockwise on screen: (x, y) about the centre
        // becomes (y, -x).
        {"rotate", [](PathAsset& p) { p.Rotate(90); }, {{5, 15}, {5, -5}, {15, -5}}},
    };
    for (const Case& c : cases) {
        PathAsset path = Straight({{0, 0}, {20, 0}, {20, 10}}, false);
        c.apply(path);
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(path.GetPoint(int32_t(i)).x, c.points[i].x, 1e-4) << c.what << " " << i;
            EXPECT_NEAR(path.GetPoint(int32_t(i)).y, c.points[i].y, 1e-4) << c.what << " " << i;
            EXPECT_EQ(path.GetPoint(int32_t(i)).speed, 100.0f) << c.what;
        }
    }
    PathAsset single = Straight({{4, 4}}, false);
    single.Reverse();
    EXPECT_EQ(single.GetPoint(0).x, 4.0f);
}

TEST(PathRegistry, IndicesNamesAndCopies) {
    Path_FreeAll();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Path_Add(), i);
    EXPECT_STREQ(Path_GetName(3), "__newpath3");
    Path_Find(3)->AddPoint(7, 8, 100);
    EXPECT_EQ(Path_Duplicate(3), 10);
    EXPECT_STREQ(Path_GetName(10), "__newpath10");
    EXPECT_EQ(Path_Find(10)->GetPoint(0).x, 7.0f);
    EXPECT_EQ(Path_Duplicate(11), -1);

    EXPECT_EQ(Path_FindByName("__newpath4"), 4);
    EXPECT_TRUE(Path_Delete(4));
    EXPECT_FALSE(Path_Delete(4));
    EXPECT_FALSE(Path_Exists(4));
    EXPECT_EQ(Path_FindByName("__newpath4"), -1);
    EXPECT_STREQ(Path_GetName(4), "<undefined>");
    EXPECT_STREQ(Path_GetName(-1), "<undefined>");
    EXPECT_EQ(Path_Add(), 11) << "indices are never reused";
    EXPECT_EQ(Path_Count(), 12);
    EXPECT_EQ(Path_CountExisting(), 11);
    std::vector<int32_t> ids;
    Path_CollectIds(ids);
    EXPECT_EQ(ids.size(), 11u);
    EXPECT_EQ(ids[4], 5);

    // Assigning keeps the destination's name; an empty slot gets a path.
    std::vector<std::string> raised;
    static std::vector<std::string>* sink = &raised;
    Core_SetRaiseErrorHook([](const char* text) { sink->emplace_back(text); });
    EXPECT_TRUE(Path_Assign(4, 3));
    EXPECT_EQ(Path_Find(4)->GetNumber(), 1);
    EXPECT_TRUE(Path_Assign(5, 3));
    EXPECT_STREQ(Path_GetName(5), "__newpath5");
    EXPECT_FALSE(Path_Assign(5, 5));
    EXPECT_FALSE(Path_Assign(99, 3));
    EXPECT_FALSE(Path_Assign(5, 99));
    Core_SetRaiseErrorHook(nullptr);
    EXPECT_EQ(raised, std::vector<std::string>{"ERROR: Can not assign a path to itself!"});
    Path_FreeAll();
    EXPECT_EQ(Path_Count(), 0);
}

namespace {

// A game-data file with the paths as its only chunk besides the header.
std::vector<uint8_t> PathFile(const std::vector<databuild::PathDescription>& paths) {
    databuild::Description d;
    d.paths = paths;
    return databuild::Build(d);
}

// Where the PATH chunk's data starts in a file, and its size.
bool FindPathChunk(const std::vector<uint8_t>& file, size_t* at, uint32_t* size) {
    for (size_t i = 8; i + 8 <= file.size();) {
        uint32_t length = 0;
        std::memcpy(&length, &file[i + 4], 4);
        if (std::memcmp(&file[i], "PATH", 4) == 0) {
            *at = i + 8;
            *size = length;
            return true;
        }
        i += 8 + length;
    }
    return false;
}

}  // namespace

TEST(PathChunk, RoundTripsThroughTheDataBuilder) {
    databuild::PathDescription smooth;
    smooth.name = "pth_loop";
    smooth.kind = 1;
    smooth.closed = true;
    smooth.precision = 12;  // kept as stored
    smooth.points = {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}};
    databuild::PathDescription gap;
    gap.present = false;
    databuild::PathDescription line;
    line.name = "pth_line";
    line.points = {{1, 2, 100}, {11, 2, 100}};
    const std::vector<uint8_t> file = PathFile({smooth, gap, line});
    size_t at = 0;
    uint32_t size = 0;
    ASSERT_TRUE(FindPathChunk(file, &at, &size));
    std::string error;
    ASSERT_TRUE(Path_Load(file.data(), file.size(), file.data() + at, size, &error)) << error;
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(Path_FindByName("pth_line"), 2);
    const PathAsset* loop = Path_Find(0);
    ASSERT_NE(loop, nullptr);
    EXPECT_STREQ(Path_GetName(0), "pth_loop");
    EXPECT_EQ(loop->GetKind(), 1u);
    EXPECT_TRUE(loop->GetClosed());
    EXPECT_EQ(loop->GetPrecision(), 12u);
    ASSERT_EQ(loop->GetNumber(), 3);
    EXPECT_EQ(loop->GetPoint(1).speed, 50.0f);
    EXPECT_GT(loop->Computed().size(), 4u) << "computed on load";
    EXPECT_FLOAT_EQ(Path_Find(2)->GetLength(), 10.0f);
    EXPECT_FALSE(Path_Find(2)->GetClosed());
    Path_FreeAll();
}

TEST(PathChunk, TruncatedAndHostileChunksFailTheLoad) {
    databuild::PathDescription line;
    line.name = "pth_line";
    line.points = {{0, 0, 100}, {10, 0, 100}};
    const std::vector<uint8_t> good = PathFile({line});
    size_t at = 0;
    uint32_t size = 0;
    ASSERT_TRUE(FindPathChunk(good, &at, &size));
    auto word = [](std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
        std::memcpy(&bytes[offset], &value, 4);
    };
    uint32_t record = 0;
    std::memcpy(&record, &good[at + 4], 4);
    struct Case {
        const char* what;
        void (*edit)(std::vector<uint8_t>&, size_t at, uint32_t record, decltype(word)& w);
        uint32_t chunkSize;  // 0: the chunk's own
        const char* error;
    };
    const Case cases[] = {
        {"no count", nullptr, 2, "PATH chunk: no path count"},
        {"count past the chunk", [](auto& b, size_t a, uint32_t, auto& w) { w(b, a, 0x40000000); }, 0,
         "PATH chunk: the path count 1073741824 runs past the chunk"},
        {"record outside the file", [](auto& b, size_t a, uint32_t, auto& w) { w(b, a + 4, 0xFFFFFFF0u); }, 0,
         "PATH chunk: path 0: its record at 4294967280 lies outside the file"},
        {"name outside the file", [](auto& b, size_t, uint32_t r, auto& w) { w(b, r, 0xFFFFFFF0u); }, 0,
         "PATH chunk: path 0: its name has no text in the file"},
        {"points past the file", [](auto& b, size_t, uint32_t r, auto& w) { w(b, r + 16, 0x10000000); }, 0,
         "PATH chunk: path 0 (pth_line): 268435456 points run past the end of the file"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.edit != nullptr) c.edit(bytes, at, record, word);
        std::string error;
        Path_Add();
        EXPECT_FALSE(Path_Load(bytes.data(), bytes.size(), bytes.data() + at, c.chunkSize ? c.chunkSize : size,
                               &error))
            << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(Path_Count(), 0) << c.what << ": nothing is kept";
    }

    // A table whose every entry names the same long smooth record runs out
    // of the load budget instead of computing it again and again.
    databuild::PathDescription heavy;
    heavy.name = "pth_heavy";
    heavy.kind = 1;
    heavy.precision = 8;
    for (int i = 0; i < 64; ++i) heavy.points.push_back({float(i * 1000), float((i % 2) * 1000), 100});
    std::vector<databuild::PathDescription> many(4000, databuild::PathDescription{});
    for (auto& p : many) p.present = false;
    many[0] = heavy;
    std::vector<uint8_t> repeated = PathFile(many);
    ASSERT_TRUE(FindPathChunk(repeated, &at, &size));
    std::memcpy(&record, &repeated[at + 4], 4);
    for (size_t i = 1; i < many.size(); ++i) word(repeated, at + 4 + i * 4, record);
    std::string error;
    EXPECT_FALSE(Path_Load(repeated.data(), repeated.size(), repeated.data() + at, size, &error));
    EXPECT_NE(error.find("more points than the file has room for"), std::string::npos) << error;
    Path_FreeAll();
}

class PathDraw : public NullDeviceTest {
protected:
    // The line strips drawn since the last call: their vertex positions.
    std::vector<std::vector<XY>> Strips() {
        GR_FlushVerts();
        std::vector<std::vector<XY>> strips;
        for (const NullGfxDraw& d : device->Draws()) {
            EXPECT_EQ(d.topology, GfxPrimitiveTopology::LineStrip);
            std::vector<XY> strip;
            for (size_t at = 0; d.stride == 16 && at + 16 <= d.vertices.size(); at += 16) {
                XY v{};
                std::memcpy(&v, d.vertices.data() + at, 8);
                strip.push_back(v);
            }
            strips.push_back(strip);
        }
        device->ClearRecord();
        return strips;
    }
};

TEST_F(PathDraw, VertexCountsFollowTheLengthAndTheClosedFlag) {
    struct Case {
        float length;
        bool closed;
        size_t vertices;  // 0: nothing drawn
    };
    // round(length / 4), ties to even, plus one when closed. A closed path
    // doubles its length back to the start, so its ends are half as far.
    const Case cases[] = {{2, false, 0}, {6, false, 2}, {3, true, 3}, {10, false, 2}, {14, false, 4}};
    for (const Case& c : cases) {
        PathAsset path = Straight({{0, 0}, {c.length, 0}}, c.closed);
        path.Draw(0, 0, true);
        const auto strips = Strips();
        if (c.vertices == 0) {
            EXPECT_TRUE(strips.empty()) << c.length;
            continue;
        }
        ASSERT_EQ(strips.size(), 1u) << c.length;
        EXPECT_EQ(strips[0].size(), c.vertices) << c.length;
    }
    // Relative drawing starts the path at the given point.
    PathAsset line = Straight({{10, 10}, {26, 10}}, false);
    line.Draw(100, 50, false);
    const auto relative = Strips();
    ASSERT_EQ(relative.size(), 1u);
    ASSERT_EQ(relative[0].size(), 4u);
    EXPECT_FLOAT_EQ(relative[0][0].x, 100.0f);
    EXPECT_FLOAT_EQ(relative[0][1].x, 104.0f);
    EXPECT_FLOAT_EQ(relative[0][3].y, 50.0f);
}

TEST_F(PathDraw, AVeryLongPathDrawsInStripsThatShareTheirEnds) {
    PathAsset line = Straight({{0, 0}, {200000, 0}}, false);
    line.Draw(0, 0, true);
    const auto strips = Strips();
    ASSERT_GE(strips.size(), 4u);
    size_t total = 0;
    for (size_t i = 0; i < strips.size(); ++i) {
        EXPECT_LE(strips[i].size(), size_t(GR_MaxBatchVerts));
        total += strips[i].size();
        if (i > 0) {
            EXPECT_EQ(strips[i].front().x, strips[i - 1].back().x) << i;
        }
    }
    // 50,000 vertices, the joins counted twice.
    EXPECT_EQ(total, 50000u + strips.size() - 1);
    // The steps are summed in single precision: the last vertex lies near,
    // not exactly at, one step before the end.
    EXPECT_NEAR(strips.back().back().x, 200000.0f - 4.0f, 500.0f);
}

// A device that keeps no vertex bytes, for draws of millions of vertices.
class PathDrawCounted : public NullDeviceTest {
protected:
    NullGfxOptions DeviceOptions() const override {
        NullGfxOptions options;
        options.recordVertices = false;
        return options;
    }
};

// A path with a point ten billion pixels away would want 2.5e9 vertices, one
// every four pixels (and most of them at one place: the steps of 1 / count,
// summed in single precision, stall far from its end): it draws 2^20.
TEST_F(PathDrawCounted, AFarPointDrawsAtMostTheMostVerticesOfAPath) {
    PathAsset far = Straight({{0, 0}, {1e10f, 0}}, false);
    far.Draw(0, 0, true);
    GR_FlushVerts();
    size_t vertices = 0;
    for (const NullGfxDraw& d : device->Draws()) vertices += d.vertexCount;
    const size_t strips = device->Draws().size();
    device->ClearRecord();
    // 2^20 vertices, the joins between strips counted twice.
    EXPECT_EQ(vertices, (size_t(1) << 20) + strips - 1);
}

}  // namespace path_asset_tests
