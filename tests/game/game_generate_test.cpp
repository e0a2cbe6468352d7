// The image generators on small fixtures: tileable noise, dithered
// gradients, panels whose borders are their nine-slice, compositions at exact
// pixels, cut pieces that rebuild their picture, the glyph atlas against the
// rasteriser, aliases through the pipeline, and the malformed files, each
// reported with its file and member.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_generate.h"
#include "tests/game/game_images_fixture.h"
#include "tools/databuild/databuild_fonts.h"

namespace game_generate_tests {

namespace {

using Rgba = std::array<uint8_t, 4>;

// The table is built once and lives until the program ends, so the address Generator::Run puts
// into its sources stays valid through the call. Each entry is opaque, which Colour relies on for
// its answer to an unknown name.
const std::vector<game::PaletteColour>& Palette() {
    static const std::vector<game::PaletteColour> palette = {
        {"ink", 0x0d, 0x0b, 0x14, 255},  {"night", 0x17, 0x1a, 0x2d, 255}, {"mist", 0x5b, 0x6f, 0x96, 255},
        {"gold", 0xff, 0xe2, 0x7a, 255}, {"aqua", 0x58, 0xd8, 0xc6, 255},  {"red", 0xd9, 0x43, 0x4b, 255},
        {"white", 0xff, 0xff, 0xff, 255}};
    return palette;
}

// A name outside the palette gives clear black. No palette entry has alpha 0, so a misspelt name
// in an expectation can't match an opaque pixel by accident.
Rgba Colour(const char* name) {
    for (const game::PaletteColour& c : Palette()) {
        if (c.name == name) return {c.r, c.g, c.b, c.a};
    }
    return {0, 0, 0, 0};
}

// Pixels lie row by row, four bytes each: in an image 16 wide, (3, 2) starts at byte (2 * 16 + 3)
// * 4 = 140. Nothing checks the range, so callers must keep x and y inside the image.
Rgba PixelAt(const databuild::Image& image, int32_t x, int32_t y) {
    const uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Generates text as file "sprites/t.gen" over in-memory files.
struct Generator {
    // In-memory files by the exact path a specification names. They stay from one Run to the next,
    // so a test sets them once.
    std::map<std::string, std::string> files;
    // Messages of the latest Run only.
    std::vector<std::string> errors;

    // Returns what the generator returns; on a refusal the reasons are in errors. The sprite name
    // matters to "cut" files, which pick the part of that name, and nineSlice stands for the
    // borders given on the sprite's table row, which a panel's own borders must match.
    bool Run(const std::string& text, game::GeneratedImage* out, const std::string& sprite = "spr_t",
             std::optional<std::vector<int32_t>> nineSlice = std::nullopt) {
        game::GenerateSources sources;
        sources.palette = &Palette();
        sources.fontDir = GAME_FONT_DIR;
        // The callback holds this, which is fine because sources is gone when Run returns.
        sources.readFile = [this](const std::string& file, std::string* contents) {
            const auto f = files.find(file);
            // An unknown path reports failure instead of empty contents; the "cannot read
            // sprites/none.px" case depends on the difference.
            if (f == files.end()) return false;
            *contents = f->second;
            return true;
        };
        // Without this, errors[0] after a second Run could still be a message of the first.
        errors.clear();
        return game::GenerateImage(text, "sprites/t.gen", sprite, nineSlice, sources, out, &errors);
    }
};

// The largest step between neighbours inside an image and across its wrap.
struct Steps {
    // Both maxima cover horizontal and vertical neighbours together.
    int inside = 0, across = 0;
};
// Compares each pixel with its right and lower neighbour, the last column and row with the first.
// In an image 32 wide, x = 31 is paired with (31 + 1) % 32 = 0, which is the seam a tiled picture
// would show.
Steps NeighbourSteps(const databuild::Image& image, int channel) {
    Steps s;
    const auto value = [&](int32_t x, int32_t y) { return int(PixelAt(image, x, y)[size_t(channel)]); };
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const int right = std::abs(value(x, y) - value((x + 1) % image.width, y));
            const int down = std::abs(value(x, y) - value(x, (y + 1) % image.height));
            // The references choose which maximum a pair feeds: only the pairs that leave the last
            // column or row count as across. The two directions are decided apart, so a pixel of
            // the last column still counts as inside for its lower neighbour.
            int& h = x + 1 == image.width ? s.across : s.inside;
            int& v = y + 1 == image.height ? s.across : s.inside;
            h = std::max(h, right);
            v = std::max(v, down);
        }
    }
    return s;
}

// Each kind of noise is made twice with one seed and once with another, then tested for a seam,
// for repeatability and for the seed's effect. A ramp and a stretched cell follow as separate
// pictures.
TEST(ImageGenerators, NoiseWrapsAndFollowsItsSeed) {
    const struct {
        const char* spec;
        // The channel to measure, which must be one the specification fills: "b" is read from
        // channel 2, while for "grey" channel 0 will do.
        int channel;
    } kinds[] = {
        {R"("grey": {"type": "value", "cell": 8})", 0},
        {R"("grey": {"type": "fbm", "cell": 16, "octaves": 4})", 0},
        {R"("r": {"type": "cellular", "cell": 8})", 0},
        {R"("b": {"type": "hex", "cell": 8})", 2},
        {R"("grey": {"type": "value", "cell": [32, 2]})", 0},
        {R"("grey": {"type": "fbm", "cell": [16, 8], "octaves": 3})", 0},
    };
    Generator g;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.spec);
        const auto text = [&](int seed) {
            return std::string(R"({"kind": "noise", "size": [32, 32], "seed": )") + std::to_string(seed) + ", " +
                   k.spec + "}";
        };
        game::GeneratedImage a, same, other;
        ASSERT_TRUE(g.Run(text(7), &a)) << g.errors[0];
        ASSERT_TRUE(g.Run(text(7), &same));
        ASSERT_TRUE(g.Run(text(8), &other));
        const databuild::Image& image = a.map.frames[0];
        const Steps steps = NeighbourSteps(image, k.channel);
        // A flat picture would pass the seam test below with 0 <= 0, so some variation is required
        // first.
        EXPECT_GT(steps.inside, 0);
        // The wrap may not step harder than the picture does anywhere within itself; a sharper
        // step would be a visible seam.
        EXPECT_LE(steps.across, steps.inside);
        EXPECT_EQ(image.rgba, same.map.frames[0].rgba);
        // Hex noise isn't required to change with the seed; the other kinds are.
        if (std::string(k.spec).find("hex") == std::string::npos) {
            EXPECT_NE(image.rgba, other.map.frames[0].rgba);
        }
        // Channels not given: 0, and alpha 1.
        EXPECT_EQ(PixelAt(image, 5, 5)[3], 255);
    }
    // A grey ramp quantises to its palette colours only.
    game::GeneratedImage ramped;
    ASSERT_TRUE(g.Run(R"({"kind": "noise", "size": [16, 16], "seed": 3, "ramp": ["ink", "night", "mist"],
                          "grey": {"type": "value", "cell": 4}})",
                      &ramped))
        << g.errors[0];
    // The set reduces 256 pixels to their distinct colours, so a failure is reported once per
    // wrong colour and not once per pixel.
    std::set<Rgba> seen;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) seen.insert(PixelAt(ramped.map.frames[0], x, y));
    }
    // This forbids colours blended between ramp entries. It doesn't demand that all three entries
    // occur.
    for (const Rgba& c : seen) EXPECT_TRUE(c == Colour("ink") || c == Colour("night") || c == Colour("mist"));
    // Cells stretched along x: each row changes slowly along itself and
    // faster down the columns (brushed streaks).
    game::GeneratedImage streaks;
    ASSERT_TRUE(g.Run(R"({"kind": "noise", "size": [32, 32], "seed": 5, "grey": {"type": "value", "cell": [32, 2]}})",
                      &streaks))
        << g.errors[0];
    // The largest steps along rows and down columns, both taken across the wrap. One cell of 32
    // spans the whole row, while 32 / 2 = 16 cells fit into a column.
    int along = 0, down = 0;
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            const int v = PixelAt(streaks.map.frames[0], x, y)[0];
            along = std::max(along, std::abs(v - int(PixelAt(streaks.map.frames[0], (x + 1) % 32, y)[0])));
            down = std::max(down, std::abs(v - int(PixelAt(streaks.map.frames[0], x, (y + 1) % 32)[0])));
        }
    }
    // Columns must step more than four times as hard as rows. The comparison is strict, so a flat
    // picture fails as well: 0 * 4 < 0 is false.
    EXPECT_LT(along * 4, down);
}

TEST(ImageGenerators, GradientsDitherBetweenPaletteStops) {
    Generator g;
    game::GeneratedImage out;
    ASSERT_TRUE(g.Run(R"({"kind": "gradient", "size": [16, 8], "from": [0, 0], "to": [16, 0],
                          "stops": [{"at": 0, "colour": "night"}, {"at": 1, "colour": "mist"}]})",
                      &out))
        << g.errors[0];
    const databuild::Image& image = out.map.frames[0];
    // Only the two stops; each 4 x 4 block holds more mist the further right
    // it lies, none at the left edge and all at the right.
    int previous = -1;
    // The 16 columns make four blocks, each counted over rows 0 to 3. The count starts from -1 so
    // that a first block without any mist still counts as a rise; after that each block needs
    // strictly more than the one before.
    for (int32_t block = 0; block < 4; ++block) {
        int mist = 0;
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = block * 4; x < block * 4 + 4; ++x) {
                const Rgba c = PixelAt(image, x, y);
                // Stops the test at the first blended colour, since the counts mean nothing if a
                // pixel is neither stop.
                ASSERT_TRUE(c == Colour("night") || c == Colour("mist"));
                mist += c == Colour("mist");
            }
        }
        EXPECT_GT(mist, previous);
        previous = mist;
    }
    EXPECT_EQ(PixelAt(image, 0, 0), Colour("night"));
    EXPECT_EQ(PixelAt(image, 15, 7), Colour("mist"));
    // The 4 x 4 pattern repeats down the picture.
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(PixelAt(image, x, 1), PixelAt(image, x, 5));
    // A radial one: the centre the first stop, the far corner the last.
    ASSERT_TRUE(g.Run(R"({"kind": "gradient", "shape": "radial", "size": [9, 9], "centre": [4.5, 4.5],
                          "radius": 4, "stops": [{"at": 0, "colour": "gold"}, {"at": 1, "colour": "ink"}]})",
                      &out));
    EXPECT_EQ(PixelAt(out.map.frames[0], 4, 4), Colour("gold"));
    // The corner pixel lies more than 5 pixels from the centre, beyond the radius of 4, so this
    // also shows that the last stop carries on outside the circle.
    EXPECT_EQ(PixelAt(out.map.frames[0], 0, 0), Colour("ink"));
}

// Three rings of one pixel and a bevel take four pixels from each side, which fits into the
// borders of 6. The borders are given twice, in the file and as the row's value, and have to
// agree.
TEST(ImageGenerators, PanelBordersAreItsNineSlice) {
    Generator g;
    game::GeneratedImage out;
    ASSERT_TRUE(g.Run(R"({"kind": "panel", "size": [24, 20], "radius": 3, "fill": "night",
                          "rings": [{"width": 1, "colour": "gold"}, {"width": 1, "colour": "ink"},
                                    {"width": 1, "colour": "gold"}],
                          "bevel": {"light": "mist", "dark": "ink"}, "nineSlice": [6, 6, 6, 6]})",
                      &out, "spr_t", std::vector<int32_t>{6, 6, 6, 6}))
        << g.errors[0];
    const databuild::Image& image = out.map.frames[0];
    // The corners are round and clear; the rings run along every edge.
    EXPECT_EQ(PixelAt(image, 0, 0)[3], 0);
    EXPECT_EQ(PixelAt(image, 23, 19)[3], 0);
    // The middle of each side, clear of the rounded corners: the last column is 23 and the last
    // row 19.
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{12, 0}, {0, 10}, {23, 10}, {12, 19}}) {
        EXPECT_EQ(PixelAt(image, x, y), Colour("gold")) << x << "," << y;
    }
    EXPECT_EQ(PixelAt(image, 12, 1), Colour("ink"));
    // The rings fill rows 0 to 2, so the bevel starts at row 3; its counterpart at the bottom is
    // row 19 - 3 = 16.
    EXPECT_EQ(PixelAt(image, 12, 3), Colour("mist"));   // lit from above
    EXPECT_EQ(PixelAt(image, 12, 16), Colour("ink"));   // shaded below
    EXPECT_EQ(PixelAt(image, 12, 10), Colour("night"));
    // Stretching repeats the middle: every column between the left and
    // right borders is the same, and so is every row between top and bottom.
    for (int32_t x = 6; x < 18; ++x) {
        // Columns 6 to 17 are the stretched part, 24 - 6 = 18 being the first column of the right
        // border. Full height is compared, so the top and bottom borders must be uniform along x
        // too. The assertion stops at the first difference instead of listing hundreds.
        for (int32_t y = 0; y < 20; ++y) ASSERT_EQ(PixelAt(image, x, y), PixelAt(image, 6, y)) << x << "," << y;
    }
    // The same for rows 6 to 13, with 20 - 6 = 14 the first row of the bottom border.
    for (int32_t y = 6; y < 14; ++y) {
        for (int32_t x = 0; x < 24; ++x) ASSERT_EQ(PixelAt(image, x, y), PixelAt(image, x, 6)) << x << "," << y;
    }
}

TEST(ImageGenerators, CompositionsPlaceLayersAtExactPixels) {
    Generator g;
    // Two different colours side by side, so that a mirrored or shifted copy would show.
    g.files["sprites/dot.px"] = "size 2 1\norigin 0 0\na aqua\nr red\nframe\nar\n";
    // Both stops are gold, so dithering can't alter the one pixel; what is tested is that a layer
    // may itself be a generated file.
    g.files["sprites/inner.gen"] = R"({"kind": "gradient", "size": [1, 1], "from": [0, 0], "to": [1, 0],
                                      "stops": [{"at": 0, "colour": "gold"}, {"at": 1, "colour": "gold"}]})";
    game::GeneratedImage out;
    // Steps run from the start of one copy to the start of the next: copies of the two-pixel dot
    // at x = 3 and 3 + 4 = 7 fill columns 3, 4, 7 and 8 of row 2. The origin's y of 5 is one past
    // the last row and is still accepted.
    ASSERT_TRUE(g.Run(R"({"kind": "compose", "size": [10, 5], "origin": [5, 5], "background": "ink",
                          "layers": [{"source": "sprites/dot.px", "at": [3, 2], "repeat": [2, 1], "step": [4, 0]},
                                     {"source": "sprites/inner.gen", "at": [9, 4]}]})",
                      &out))
        << g.errors[0];
    const databuild::Image& image = out.map.frames[0];
    EXPECT_EQ(out.map.originX, 5);
    const std::map<std::pair<int32_t, int32_t>, const char*> placed = {
        {{3, 2}, "aqua"}, {{4, 2}, "red"}, {{7, 2}, "aqua"}, {{8, 2}, "red"}, {{9, 4}, "gold"}};
    // Walks the whole picture and not just the placed pixels, so a stray or extra copy fails
    // against the background.
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            const auto p = placed.find({x, y});
            EXPECT_EQ(PixelAt(image, x, y), Colour(p == placed.end() ? "ink" : p->second)) << x << "," << y;
        }
    }
}

// Four sprites come from one file of two layers. Each is placed back by its origin and compared
// with the source picture, and a count per pixel of each layer shows whether any was lost or used
// twice.
TEST(ImageGenerators, CutPiecesRebuildThePictureFromTheirOrigins) {
    Generator g;
    g.files["sprites/beetle.px"] = "size 5 3\norigin 0 0\na aqua\nw white\nr red\nframe\naaww.\nawwrr\n..rrr\n";
    g.files["sprites/cover.px"] = "size 5 3\norigin 0 0\ng gold\nframe\n.....\n.ggg.\n.....\n";
    // The piece maps have the size of their pictures, one letter per pixel, with a dot where no
    // piece claims it. Parts a, b and c name no layer and belong to the first picture; d names
    // layer 1, the second.
    const std::string text = R"({"kind": "cut",
        "layers": [{"picture": "sprites/beetle.px", "pieces": ["aabb.", "abbcc", "..ccc"]},
                   {"picture": "sprites/cover.px", "pieces": [".....", ".ddd.", "....."]}],
        "parts": {"spr_a": {"piece": "a", "point": [0, 1]}, "spr_b": {"piece": "b", "point": [2, 1]},
                  "spr_c": {"piece": "c", "point": [4, 2]},
                  "spr_d": {"layer": 1, "piece": "d", "point": [2, 1]}}})";
    // Each piece drawn with its origin at its point puts back the pixels of
    // its layer; together they cover each layer's picture exactly once.
    std::map<std::string, std::vector<int>> covered;
    for (const char* sprite : {"spr_a", "spr_b", "spr_c", "spr_d"}) {
        SCOPED_TRACE(sprite);
        game::GeneratedImage piece;
        ASSERT_TRUE(g.Run(text, &piece, sprite)) << g.errors[0];
        const bool cover = std::strcmp(sprite, "spr_d") == 0;
        const std::string& source = g.files[cover ? "sprites/cover.px" : "sprites/beetle.px"];
        game::PixelMap picture;
        std::vector<std::string> errors;
        // The source picture is read by the pixel map reader directly, so the expected colours
        // don't pass through the cutting code.
        ASSERT_TRUE(game::ReadPixelMap(source, "p.px", Palette(), &picture, &errors));
        std::vector<int>& count = covered[cover ? "cover" : "beetle"];
        // Grows the counters to 5 x 3 zeros on a layer's first sprite; later sprites find the size
        // already right and keep the earlier counts.
        count.resize(15);
        const databuild::Image& frame = piece.map.frames[0];
        // These repeat the "point" members of the specification above and must change with them.
        const int32_t point[4][2] = {{0, 1}, {2, 1}, {4, 2}, {2, 1}};
        // The letter after "spr_" is the index: "spr_c" gives 'c' - 'a' = 2, the point (4, 2).
        const int32_t* p = point[sprite[4] - 'a'];
        // Where the frame's top left corner falls in the picture. With its point at (4, 2), an
        // origin of (2, 1) would put the corner at (4 - 2, 2 - 1) = (2, 1).
        const int32_t left = p[0] - piece.map.originX, top = p[1] - piece.map.originY;
        for (int32_t y = 0; y < frame.height; ++y) {
            for (int32_t x = 0; x < frame.width; ++x) {
                const Rgba c = PixelAt(frame, x, y);
                // A frame is a rectangle, so it can hold clear pixels where a neighbouring piece
                // lies; counting them would report overlaps that aren't there.
                if (c[3] == 0) continue;
                EXPECT_EQ(c, PixelAt(picture.frames[0], left + x, top + y));
                ++count[size_t((top + y) * 5 + left + x)];
            }
        }
    }
    for (const char* layer : {"beetle", "cover"}) {
        const std::string& source = g.files[std::string("sprites/") + layer + ".px"];
        game::PixelMap picture;
        std::vector<std::string> errors;
        ASSERT_TRUE(game::ReadPixelMap(source, "p.px", Palette(), &picture, &errors));
        for (int32_t i = 0; i < 15; ++i) {
            // Exactly one for an opaque pixel and zero for a clear one: a 0 where 1 is due is a
            // hole, a 2 is a pixel held by two pieces.
            EXPECT_EQ(covered[layer][size_t(i)], PixelAt(picture.frames[0], i % 5, i / 5)[3] ? 1 : 0)
                << layer << " pixel " << i;
        }
    }
}

TEST(ImageGenerators, GlyphCellsHoldTheRasterisedGlyphs) {
    Generator g;
    game::GeneratedImage out;
    // The sheet has 4 x 2 = 8 cells for four characters, so cells may stay unused; the malformed
    // cases show that the reverse is refused.
    ASSERT_TRUE(g.Run(R"({"kind": "glyphs", "size": [64, 32], "cell": [16, 16], "face": "DejaVuSansMono.ttf",
                          "pixelSize": 12, "characters": "0AЖz"})",
                      &out))
        << g.errors[0];
    databuild::FontRaster raster;
    std::string error;
    // Face and size must equal those of the specification, or the comparison below is meaningless.
    // The range holds "A" alone, which makes it glyph 0.
    ASSERT_TRUE(databuild::RasteriseFont(GAME_FONT_DIR "/DejaVuSansMono.ttf", 12, {{'A', 'A'}}, false, &raster,
                                         &error))
        << error;
    const databuild::RasterGlyph& a = raster.glyphs[0];
    // "A" is the second character: cell (16, 0); white, with the glyph's
    // coverage as alpha where the glyph lies, clear elsewhere in the cell.
    const int32_t gx = 16 + (16 - a.shift) / 2 + a.offset, gy = (16 - raster.lineHeight) / 2 + a.yoffset;
    // Guards against an empty comparison: if the rasterised glyph were blank, clear pixels would
    // equal clear pixels throughout.
    int opaque = 0;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 16; x < 32; ++x) {
            const Rgba c = PixelAt(out.map.frames[0], x, y);
            // Turns a sheet pixel into one of the glyph's image. The glyph's advance is centred
            // across the cell and the line height down it, rounding down: an advance of 7 would
            // begin at 16 + (16 - 7) / 2 = 20, before the glyph's own offset is added.
            const int32_t ix = x - gx, iy = y - gy;
            const bool inside = ix >= 0 && iy >= 0 && ix < a.image.width && iy < a.image.height;
            const uint8_t alpha = inside ? PixelAt(a.image, ix, iy)[3] : 0;
            EXPECT_EQ(c[3], alpha) << x << "," << y;
            // Colour is checked only where something is drawn.
            if (alpha) {
                EXPECT_EQ(c[0], 255);
            }
            opaque += alpha != 0;
        }
    }
    EXPECT_GT(opaque, 10);
}

// Aliases, generated rows and their page kinds through the game's pipeline.
TEST(ImageGenerators, GeneratedAndAliasRowsGoThroughTheSpriteCompiler) {
    // Starts from the fixture's own pixel maps and adds a generated picture and an alias of it, so
    // all three sources of a sprite pass through one build.
    std::map<std::string, std::string> files = FixtureMaps();
    files["sprites/noise.gen"] =
        R"({"kind": "noise", "size": [16, 16], "seed": 1, "grey": {"type": "value", "cell": 4}, "origin": [2, 3]})";
    files["sprites/copy.gen"] = R"({"kind": "alias", "of": "spr_noise"})";
    const std::string folder = FixtureFolder("game_generate_rows",
                                             "0 spr_a sprites/spr_a.px precise\n"
                                             "1 spr_noise sprites/noise.gen own-pot\n"
                                             "2 spr_copy sprites/copy.gen -\n",
                                             "", files);
    const game::GameData data = MakeFixtureData(folder);
    // The sprite list may be absent after a failed build, so this has to come before it is
    // dereferenced.
    ASSERT_TRUE(data.description.sprites);
    const std::vector<databuild::Sprite>& sprites = *data.description.sprites;
    ASSERT_GE(sprites.size(), 3u);
    EXPECT_EQ(sprites[1].packing, databuild::SpritePacking::OwnPowerOfTwo);
    EXPECT_EQ(sprites[1].originX, 2);
    EXPECT_EQ(sprites[1].frames[0].width, 16);
    // The alias takes pixels and origin from spr_noise, but its packing from its own row: that row
    // has "-" where the other has own-pot, hence Shared below.
    EXPECT_EQ(sprites[2].frames[0].rgba, sprites[1].frames[0].rgba);
    EXPECT_EQ(sprites[2].originY, 3);
    EXPECT_EQ(sprites[2].packing, databuild::SpritePacking::Shared);
    const std::vector<databuild::CheckedAsset>& entries = data.checked[vnl::AssetKind::Sprite];
    EXPECT_FALSE(entries[2].placeholder);
    EXPECT_EQ(entries[1].page, vnl::SpritePage::OwnPowerOfTwo);
}

// Files the generators refuse, each named with its file and member.
TEST(ImageGenerators, MalformedFilesNameTheirMember) {
    // Six opaque pixels, 3 x 2, so each cut case can go wrong in one way only. With the rows "aab"
    // and "abb", for instance, (2, 1) belongs to b, and a point there is outside piece a.
    const std::map<std::string, std::string> files = {
        {"sprites/p.px", "size 3 2\norigin 0 0\na aqua\nframe\naaa\naaa\n"}};
    // Each case should break a single rule. For the octaves, a cell of [8, 2] would need two
    // halvings for three octaves, and its height goes from 2 to 1 and no further.
    const struct {
        const char* text;
        const char* sprite;
        // Set only for the panels, whose borders are compared with the row's; the others run
        // without a row value.
        std::optional<std::vector<int32_t>> nineSlice;
        // The beginning of the first message, not necessarily all of it: the "repeat" case stops
        // before the limit it would name.
        const char* error;
    } cases[] = {
        {"{", "spr_t", {}, "sprites/t.gen: not a JSON object"},
        {R"({"kind": "sparkle"})", "spr_t", {}, "sprites/t.gen: member \"kind\": unknown kind \"sparkle\""},
        {R"({"kind": "alias", "of": ""})", "spr_t", {}, "sprites/t.gen: member \"of\": empty"},
        {R"({"kind": "noise", "size": [8, 8], "grey": {"type": "value", "cell": 4}})", "spr_t", {},
         "sprites/t.gen: member \"seed\": missing"},
        {R"({"kind": "noise", "size": [8, 8], "seed": 1, "grey": {"type": "value", "cell": 3}})", "spr_t", {},
         "sprites/t.gen: member \"grey.cell\": does not divide the size 8 x 8"},
        {R"({"kind": "noise", "size": [8, 8], "seed": 1, "grey": {"type": "value", "cell": [8, 3]}})", "spr_t", {},
         "sprites/t.gen: member \"grey.cell\": does not divide the size 8 x 8"},
        {R"({"kind": "noise", "size": [8, 8], "seed": 1, "r": {"type": "cellular", "cell": [8, 4]}})", "spr_t", {},
         "sprites/t.gen: member \"r.cell\": a pair [w, h] only for value and fbm noise"},
        {R"({"kind": "noise", "size": [8, 8], "seed": 1, "grey": {"type": "fbm", "cell": [8, 2], "octaves": 3}})",
         "spr_t", {}, "sprites/t.gen: member \"grey.octaves\": the cell cannot be halved that often"},
        {R"({"kind": "noise", "size": [5000, 8], "seed": 1})", "spr_t", {},
         "sprites/t.gen: member \"size\": out of range 1 to 4096"},
        {R"({"kind": "cut", "layers": [{"picture": "sprites/p.px", "pieces": ["aaa"]}],
             "parts": {"spr_t": {"piece": "a", "point": [0, 0]}}})",
         "spr_t", {}, "sprites/t.gen: member \"layers[0].pieces\": 1 rows for a picture 2 high"},
        {R"({"kind": "cut", "layers": [{"picture": "sprites/p.px", "pieces": ["aab", "abb"]}],
             "parts": {"spr_t": {"piece": "a", "point": [2, 1]}}})",
         "spr_t", {}, "sprites/t.gen: member \"parts.spr_t.point\": outside its piece"},
        {R"({"kind": "cut", "layers": [{"picture": "sprites/p.px", "pieces": ["aa.", "aaa"]}],
             "parts": {"spr_t": {"piece": "a", "point": [0, 0]}}})",
         "spr_t", {}, "sprites/t.gen: member \"layers[0].pieces\": the opaque pixel (2, 0) belongs to no piece"},
        {R"({"kind": "cut", "layers": [{"picture": "sprites/p.px", "pieces": ["aaa", "aaa"]}],
             "parts": {"spr_x": {"piece": "a", "point": [0, 0]}}})",
         "spr_t", {}, "sprites/t.gen: member \"parts\": no piece for spr_t"},
        {R"({"kind": "panel", "size": [24, 24], "fill": "night", "nineSlice": [6, 6, 6, 6]})", "spr_t",
         std::vector<int32_t>{6, 6, 8, 6},
         "sprites/t.gen: member \"nineSlice\": 6:6:6:6 disagrees with the row's nine-slice=6:6:8:6"},
        {R"({"kind": "panel", "size": [24, 24], "radius": 8, "fill": "night", "nineSlice": [6, 6, 6, 6]})", "spr_t",
         std::vector<int32_t>{6, 6, 6, 6},
         "sprites/t.gen: member \"nineSlice\": a border narrower than the corner (8 pixels)"},
        {R"({"kind": "gradient", "size": [4, 4], "from": [0, 0], "to": [4, 0],
             "stops": [{"at": 0, "colour": "teal"}, {"at": 1, "colour": "ink"}]})",
         "spr_t", {}, "sprites/t.gen: member \"stops[0].colour\": \"teal\" is not a colour of the palette"},
        {R"({"kind": "compose", "size": [4, 4], "layers": [{"source": "sprites/none.px"}]})", "spr_t", {},
         "sprites/t.gen: member \"layers[0].source\": cannot read sprites/none.px"},
        {R"({"kind": "compose", "size": [64, 64], "layers": [{"source": "sprites/p.px", "repeat": [4096, 4096]}]})",
         "spr_t", {}, "sprites/t.gen: member \"layers[0].repeat\": the image would draw more than"},
        {R"({"kind": "glyphs", "size": [16, 16], "cell": [16, 16], "face": "../x.ttf", "pixelSize": 8,
             "characters": "A"})",
         "spr_t", {}, "sprites/t.gen: member \"face\": a face file name of the font folder, not a path"},
        {R"({"kind": "glyphs", "size": [16, 16], "cell": [16, 16], "face": "DejaVuSansMono.ttf", "pixelSize": 8,
             "characters": "AB"})",
         "spr_t", {}, "sprites/t.gen: member \"characters\": 2 characters for 1 cells"},
    };
    Generator g;
    g.files = files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        game::GeneratedImage out;
        EXPECT_FALSE(g.Run(c.text, &out, c.sprite, c.nineSlice));
        // Must hold before errors[0] is read; it also catches a refusal without a reason.
        ASSERT_FALSE(g.errors.empty());
        // A search from the end limited to position 0 finds the text only at the very start, so
        // this is a prefix test. Later messages aren't looked at.
        EXPECT_EQ(g.errors[0].rfind(c.error, 0), 0u) << g.errors[0];
    }
}

// A file that refers to itself through compositions is stopped by depth.
TEST(ImageGenerators, SelfReferringCompositionsStop) {
    Generator g;
    // The callback hands out this same text on each request, so only a limit on nesting can end
    // the recursion.
    g.files["sprites/loop.gen"] = R"({"kind": "compose", "size": [2, 2], "layers": [{"source": "sprites/loop.gen"}]})";
    game::GeneratedImage out;
    EXPECT_FALSE(g.Run(g.files["sprites/loop.gen"], &out));
    bool deep = false;
    // Looks through all messages because the place of the depth message in the list isn't part of
    // what is tested.
    for (const std::string& e : g.errors) deep = deep || e.find("nested deeper than 4") != std::string::npos;
    EXPECT_TRUE(deep);
}

}  // namespace

}  // namespace game_generate_tests
