// The image generators: each kind reads its members from the file's JSON
// object and draws frames of RGBA pixels. Sizes, frame counts and the pixels a
// composition draws are all charged to one budget, so a file cannot make the
// build run long or large whatever it says.
#include "game/game_generate.h"

#include <json-c/json.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "game/game_assets.h"
#include "tools/databuild/databuild_fonts.h"
#include "tools/databuild/databuild_random.h"

namespace game {

namespace {

// The side limit alone would still allow 4096 x 4096 pixels, so the sizes are also held to
// kMaxPixels. Several range checks and int32 sums below rely on this bound staying small.
constexpr int32_t kMaxSide = 4096;
// Bounds the "size" of one generator file, all its frames counted together: 1048576 pixels, so
// 4096 x 256 just fits with one frame, and 1024 x 1024 does too.
constexpr int64_t kMaxPixels = int64_t(1) << 20;
constexpr int32_t kMaxFrames = 64;
// Bounds the running sum over an image and the sources it loads: 16777216 pixels, sixteen times
// the largest single image.
constexpr int64_t kMaxDrawn = int64_t(16) << 20;
// Counts the levels of .gen files below the first one. It also ends a file that names itself as a
// source, which would otherwise recurse without end.
constexpr int kMaxDepth = 4;
constexpr int32_t kMaxOctaves = 8;
constexpr int32_t kMaxScale = 16;

using Rgba = std::array<uint8_t, 4>;
using JsonPtr = std::unique_ptr<json_object, decltype(&json_object_put)>;

// What one build of an image may still spend, shared by the files it reads.
struct Budget {
    // Only grows, through Reader::Charge. What a nested file spent stays spent for the file that
    // loaded it.
    int64_t drawn = 0;
    // Raised and lowered around the nested Generate call in LoadSource, so it measures how deep
    // the current file is, not how many files were read.
    int depth = 0;
};

// The pixels are rows from the top, four bytes each with no padding. Callers check the size first;
// the products are taken in size_t so the byte count does not overflow int32.
databuild::Image Blank(int32_t w, int32_t h, Rgba fill = {0, 0, 0, 0}) {
    databuild::Image image{w, h, {}};
    image.rgba.resize(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < image.rgba.size(); i += 4) std::copy(fill.begin(), fill.end(), &image.rgba[i]);
    return image;
}

// No bounds check: callers keep x and y inside the image. In an image 10 wide, pixel (3, 2) starts
// at byte (2 * 10 + 3) * 4 = 92. The pointer dies when the image's vector is resized or moved.
uint8_t* At(databuild::Image& image, int32_t x, int32_t y) {
    return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
}
const uint8_t* At(const databuild::Image& image, int32_t x, int32_t y) {
    return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
}

// Members of one generator file, each refusal naming its member.
class Reader {
public:
    // Keeps references to the sources and the budget and the bare errors pointer, so all three
    // must outlive the reader. Each file gets its own reader, while the budget is the one shared
    // by the whole build of the image.
    Reader(std::string file, const GenerateSources& sources, Budget& budget, std::vector<std::string>* errors)
        : file_(std::move(file)), sources_(sources), budget_(budget), errors_(errors) {}

    // Returns false in every case so that a caller can report and leave in one statement. A null
    // errors list drops the text but not the refusal.
    bool Fail(const std::string& member, const std::string& text) {
        if (errors_) errors_->push_back(file_ + ": member \"" + member + "\": " + text);
        return false;
    }
    const std::string& File() const { return file_; }
    const GenerateSources& Sources() const { return sources_; }
    Budget& Spent() { return budget_; }
    std::vector<std::string>* Errors() { return errors_; }

    // Charges pixels to the budget; false (reported on member) past it.
    bool Charge(const std::string& member, int64_t pixels) {
        // Compares with what is left instead of adding first, so a huge pixel count cannot
        // overflow the sum. A refused charge leaves the budget as it was.
        if (pixels < 0 || pixels > kMaxDrawn - budget_.drawn)
            return Fail(member, "the image would draw more than " + std::to_string(kMaxDrawn) + " pixels");
        budget_.drawn += pixels;
        return true;
    }

    // The returned object is borrowed from the parsed tree, which Generate holds until it returns.
    // json-c stores a JSON null as a null pointer, so a member written as null counts as missing
    // and takes the fallback where there is one.
    json_object* Member(json_object* o, const char* key) {
        json_object* v = nullptr;
        return json_object_object_get_ex(o, key, &v) ? v : nullptr;
    }

    // Key is the member's name in its object, path its full name for the message, such as
    // "rings[2].width". The range is inclusive, and out is written only on success.
    bool Int(json_object* o, const char* key, const std::string& path, int64_t lo, int64_t hi, int64_t* out,
             std::optional<int64_t> fallback = std::nullopt) {
        json_object* v = Member(o, key);
        if (!v) {
            // The fallback is not checked against the range, so callers pass one that already
            // fits.
            if (fallback) return *out = *fallback, true;
            return Fail(path, "missing");
        }
        // Refuses 4.0 as well as "4": json-c gives a number with a fraction part the double type.
        if (!json_object_is_type(v, json_type_int)) return Fail(path, "not a whole number");
        const int64_t n = json_object_get_int64(v);
        if (n < lo || n > hi) return Fail(path, "out of range " + std::to_string(lo) + " to " + std::to_string(hi));
        *out = n;
        return true;
    }
    bool Int32(json_object* o, const char* key, const std::string& path, int32_t lo, int32_t hi, int32_t* out,
               std::optional<int32_t> fallback = std::nullopt) {
        int64_t n = 0;
        // Reads in 64 bits so that the range check comes before the narrowing. As lo and hi are
        // int32 values, a number that passes fits the cast; the fallback is an int32 to begin
        // with.
        if (!Int(o, key, path, lo, hi, &n, fallback ? std::optional<int64_t>(*fallback) : std::nullopt)) return false;
        *out = int32_t(n);
        return true;
    }
    bool Number(json_object* o, const char* key, const std::string& path, double lo, double hi, double* out,
                std::optional<double> fallback = std::nullopt) {
        json_object* v = Member(o, key);
        if (!v) {
            if (fallback) return *out = *fallback, true;
            return Fail(path, "missing");
        }
        // Whole numbers are welcome here, so a file may write 1 for 1.0.
        if (!json_object_is_type(v, json_type_int) && !json_object_is_type(v, json_type_double))
            return Fail(path, "not a number");
        const double n = json_object_get_double(v);
        // Written as a negated "inside" test because every comparison with NaN is false: NaN is
        // refused here, while n < lo || n > hi would let it through.
        if (!(n >= lo && n <= hi)) return Fail(path, "out of range " + Text(lo) + " to " + Text(hi));
        *out = n;
        return true;
    }
    // A pair of whole numbers [a, b].
    bool Pair(json_object* o, const char* key, const std::string& path, int32_t lo, int32_t hi, int32_t out[2],
              std::optional<std::array<int32_t, 2>> fallback = std::nullopt) {
        // The pair is all or nothing for the fallback: a missing member takes both values from it,
        // but an array of one number is refused instead of being filled up.
        json_object* v = Member(o, key);
        if (!v) {
            if (fallback) return out[0] = (*fallback)[0], out[1] = (*fallback)[1], true;
            return Fail(path, "missing");
        }
        if (!json_object_is_type(v, json_type_array) || json_object_array_length(v) != 2)
            return Fail(path, "not a pair [a, b]");
        for (size_t i = 0; i < 2; ++i) {
            json_object* e = json_object_array_get_idx(v, i);
            if (!json_object_is_type(e, json_type_int)) return Fail(path, "not a pair of whole numbers");
            const int64_t n = json_object_get_int64(e);
            if (n < lo || n > hi) return Fail(path, "out of range " + std::to_string(lo) + " to " + std::to_string(hi));
            // Stored one by one, so a refused second number leaves out[0] already changed. Callers
            // give up on false and do not use the pair.
            out[i] = int32_t(n);
        }
        return true;
    }
    // Has no fallback and a fixed range of a million either way. That keeps the squares and sums
    // of the gradient's geometry finite.
    bool NumberPair(json_object* o, const char* key, const std::string& path, double out[2]) {
        json_object* v = Member(o, key);
        if (!v) return Fail(path, "missing");
        if (!json_object_is_type(v, json_type_array) || json_object_array_length(v) != 2)
            return Fail(path, "not a pair [a, b]");
        for (size_t i = 0; i < 2; ++i) {
            json_object* e = json_object_array_get_idx(v, i);
            if (!json_object_is_type(e, json_type_int) && !json_object_is_type(e, json_type_double))
                return Fail(path, "not a pair of numbers");
            out[i] = json_object_get_double(e);
            if (!std::isfinite(out[i]) || std::fabs(out[i]) > 1e6) return Fail(path, "out of range");
        }
        return true;
    }
    bool String(json_object* o, const char* key, const std::string& path, std::string* out,
                std::optional<std::string> fallback = std::nullopt) {
        json_object* v = Member(o, key);
        if (!v) {
            if (fallback) return *out = *fallback, true;
            return Fail(path, "missing");
        }
        if (!json_object_is_type(v, json_type_string)) return Fail(path, "not a text");
        // Copies by length, not up to the first zero byte, so a text with an escaped zero
        // character keeps its full length.
        out->assign(json_object_get_string(v), size_t(json_object_get_string_len(v)));
        return true;
    }
    // A colour of the palette by name, or "clear".
    bool Colour(json_object* o, const char* key, const std::string& path, Rgba* out,
                std::optional<Rgba> fallback = std::nullopt) {
        std::string name;
        // Only a missing member takes the fallback. A name that is present but unknown is still an
        // error, so a misspelt colour does not silently become the default.
        if (!Member(o, key) && fallback) return *out = *fallback, true;
        if (!String(o, key, path, &name)) return false;
        return ColourNamed(name, path, out);
    }
    bool ColourNamed(const std::string& name, const std::string& path, Rgba* out) {
        // Tested before the palette, so "clear" means transparent black even if the palette has an
        // entry of that name. It also works when there is no palette.
        if (name == "clear") return *out = Rgba{0, 0, 0, 0}, true;
        // A null palette is read as an empty one, so each name other than "clear" is then refused
        // with the usual message. The first entry of a name wins.
        for (const PaletteColour& c : sources_.palette ? *sources_.palette : std::vector<PaletteColour>{}) {
            if (c.name == name) return *out = Rgba{c.r, c.g, c.b, c.a}, true;
        }
        return Fail(path, "\"" + name + "\" is not a colour of the palette");
    }
    // An array member (empty arrays refused unless allowEmpty).
    json_object* Array(json_object* o, const char* key, const std::string& path, bool allowEmpty = false) {
        json_object* v = Member(o, key);
        // The comma operator runs Fail for its report and then yields the null pointer this method
        // must return, since Fail itself gives a bool.
        if (!v) return Fail(path, "missing"), nullptr;
        if (!json_object_is_type(v, json_type_array)) return Fail(path, "not an array"), nullptr;
        // Checks only the array and its length. The callers still test the type of each element,
        // which can be anything, null included.
        if (!allowEmpty && json_object_array_length(v) == 0) return Fail(path, "empty"), nullptr;
        return v;
    }
    json_object* Object(json_object* o, const char* key, const std::string& path) {
        json_object* v = Member(o, key);
        if (!v) return Fail(path, "missing"), nullptr;
        if (!json_object_is_type(v, json_type_object)) return Fail(path, "not an object"), nullptr;
        return v;
    }
    // "size": [w, h] within the limits, charged to the budget frames times.
    bool Size(json_object* o, int32_t size[2], int32_t frames = 1) {
        // The side limits come first, then the total, then the charge, so an oversized file spends
        // nothing. All frames of a file share one size: 512 x 512 passes with 4 frames (1048576
        // pixels) and fails with 5.
        if (!Pair(o, "size", "size", 1, kMaxSide, size)) return false;
        if (int64_t(size[0]) * size[1] * frames > kMaxPixels)
            return Fail("size", "more than " + std::to_string(kMaxPixels) + " pixels");
        return Charge("size", int64_t(size[0]) * size[1] * frames);
    }

private:
    // Formats limits for messages in the short form: 0.5 stays "0.5" and a million becomes
    // "1e+06".
    static std::string Text(double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }

    std::string file_;
    const GenerateSources& sources_;
    Budget& budget_;
    std::vector<std::string>* errors_;
};

// Declared ahead because the calls form a loop: Generate runs Compose or Cut, these load their
// layers with LoadSource, and that calls Generate for a nested .gen file.
bool Generate(const std::string& text, const std::string& file, const std::string& sprite,
              const std::optional<std::vector<int32_t>>& nineSlice, const GenerateSources& sources, Budget& budget,
              GeneratedImage* out, std::vector<std::string>* errors);

// ---- noise ----

struct NoiseSpec {
    // Decides which other fields count: "constant" uses only value, "fbm" alone uses octaves, and
    // the rest use the cell.
    std::string type;
    int32_t cell = 1;  // the cell's width; its height is cellY
    int32_t cellY = 1;
    int32_t octaves = 1;
    double value = 0;
};

// Checks everything that Channel later takes for granted: a known type, cells that divide the size
// exactly, and octaves that leave whole cells. Channel itself reports no errors.
bool ReadNoiseSpec(Reader& r, json_object* spec, const std::string& path, const int32_t size[2], NoiseSpec* out) {
    if (!json_object_is_type(spec, json_type_object)) return r.Fail(path, "not an object");
    if (!r.String(spec, "type", path + ".type", &out->type)) return false;
    // Leaves before the cell is read, so a constant channel needs no "cell" member.
    if (out->type == "constant") return r.Number(spec, "value", path + ".value", 0, 1, &out->value);
    if (out->type != "value" && out->type != "fbm" && out->type != "cellular" && out->type != "hex")
        return r.Fail(path + ".type", "unknown noise \"" + out->type + "\"");
    // Value noise and fBm may stretch their cells ([w, h]): streaks, strata.
    json_object* cell = r.Member(spec, "cell");
    if (cell && json_object_is_type(cell, json_type_array)) {
        // Cellular and hex noise measure distances against a single cell length, so they need
        // square cells.
        if (out->type != "value" && out->type != "fbm")
            return r.Fail(path + ".cell", "a pair [w, h] only for value and fbm noise");
        int32_t pair[2];
        if (!r.Pair(spec, "cell", path + ".cell", 1, kMaxSide, pair)) return false;
        out->cell = pair[0];
        out->cellY = pair[1];
    } else {
        if (!r.Int32(spec, "cell", path + ".cell", 1, kMaxSide, &out->cell)) return false;
        // A single number means square cells; setting both sides lets the checks below treat the
        // two forms alike.
        out->cellY = out->cell;
    }
    // Tileable: the cells wrap exactly.
    if (size[0] % out->cell != 0 || size[1] % out->cellY != 0)
        return r.Fail(path + ".cell", "does not divide the size " + std::to_string(size[0]) + " x " +
                                          std::to_string(size[1]));
    // Odd rows of hex centres are shifted by half a cell. With 3 rows, row 2 would meet row 0
    // across the wrap and both are unshifted, breaking the pattern at the seam; with 4 rows,
    // shifted row 3 meets unshifted row 0.
    if (out->type == "hex" && (size[1] / out->cell) % 2 != 0)
        return r.Fail(path + ".cell", "a hex pattern needs an even number of rows of cells to wrap");
    if (out->type == "fbm") {
        if (!r.Int32(spec, "octaves", path + ".octaves", 1, kMaxOctaves, &out->octaves)) return false;
        // The last octave's cell is the first one shifted right by octaves - 1. With 4 octaves,
        // halving is 8: a cell of 24 gives 24, 12, 6 and 3, while 20 is refused. Divisibility also
        // means the smallest cell is at least 1, so ValueNoise does not divide by zero.
        const int32_t halving = 1 << (out->octaves - 1);
        if (out->cell % halving != 0 || out->cellY % halving != 0)
            return r.Fail(path + ".octaves", "the cell cannot be halved that often");
    }
    return true;
}

// The shorter way round a loop of the given period: on 64 pixels a difference of 60 is a distance
// of 4. Needs a difference no larger than the period, which holds for a pixel and a centre of the
// same image.
double Wrapped(double d, double period) {
    d = std::fabs(d);
    return std::min(d, period - d);
}

// Values from 0 to 1 per pixel, tileable over w x h, on cells of cell x
// cellY pixels.
std::vector<double> ValueNoise(databuild::SeededRandom& random, int32_t w, int32_t h, int32_t cell,
                               int32_t cellY) {
    // Exact divisions, since ReadNoiseSpec made the cells divide the size. Halved cells of later
    // octaves divide it too.
    const int32_t gw = w / cell, gh = h / cellY;
    std::vector<double> lattice(size_t(gw) * size_t(gh));
    // One draw for each lattice point, row by row. The picture for a given seed depends on this
    // order and number of draws, so changing either changes existing images.
    for (double& v : lattice) v = random.Below(65536) / 65535.0;
    std::vector<double> out(size_t(w) * size_t(h));
    // An ease curve with zero slope at 0 and 1, so neighbouring cells join without a visible
    // crease. A quarter of the way across gives 0.0625 * 2.5 = 0.15625 instead of 0.25.
    const auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    for (int32_t y = 0; y < h; ++y) {
        // The row below the last is the first one, which makes the noise tile. With 64 rows of
        // pixels and cells 16 high, y = 50 lies between lattice rows 3 and 0.
        const int32_t iy = y / cellY, iy1 = (iy + 1) % gh;
        const double fy = smooth(double(y % cellY) / cellY);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t ix = x / cell, ix1 = (ix + 1) % gw;
            const double fx = smooth(double(x % cell) / cell);
            const double a = lattice[size_t(iy) * gw + ix], b = lattice[size_t(iy) * gw + ix1];
            const double c = lattice[size_t(iy1) * gw + ix], d = lattice[size_t(iy1) * gw + ix1];
            // Blends along the upper lattice row, then along the lower, then between the two
            // results. Weights from 0 to 1 keep the result between the smallest and largest of the
            // four corners.
            out[size_t(y) * w + x] = (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
        }
    }
    return out;
}

// Distance to the nearest of the given centres (one per cell, wrapping),
// divided by the cell and capped at 1.
std::vector<double> NearestCentre(int32_t w, int32_t h, int32_t cell, const std::vector<double>& cx,
                                  const std::vector<double>& cy, double reach) {
    const int32_t gw = w / cell, gh = h / cell;
    std::vector<double> out(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            double best = 1e300;
            // Only the cells around the pixel's own are searched, as each holds one centre near
            // it. The search goes further sideways than up and down because hex rows may be
            // shifted by half a cell.
            for (int32_t j = -1; j <= 1; ++j) {
                for (int32_t i = -2; i <= 2; ++i) {
                    // The remainder of a negative number is negative in C++, so the grid size is
                    // added and the remainder taken again: with gw = 4, cell -2 becomes 2. On a
                    // tiny grid a cell may come up twice, which does not change a minimum.
                    const int32_t gx = ((x / cell + i) % gw + gw) % gw, gy = ((y / cell + j) % gh + gh) % gh;
                    const size_t k = size_t(gy) * gw + gx;
                    const double dx = Wrapped(x + 0.5 - cx[k], w), dy = Wrapped(y + 0.5 - cy[k], h);
                    // Compares squared distances so that one square root per pixel is enough,
                    // taken after the search.
                    best = std::min(best, dx * dx + dy * dy);
                }
            }
            out[size_t(y) * w + x] = std::min(1.0, std::sqrt(best) / (reach * cell));
        }
    }
    return out;
}

// Turns a checked spec into one value per pixel, row by row. Random draws come only from the
// value, fbm and cellular kinds; a constant or hex channel looks the same for every seed.
std::vector<double> Channel(const NoiseSpec& spec, databuild::SeededRandom& random, int32_t w, int32_t h) {
    if (spec.type == "constant") return std::vector<double>(size_t(w) * size_t(h), spec.value);
    if (spec.type == "value") return ValueNoise(random, w, h, spec.cell, spec.cellY);
    if (spec.type == "fbm") {
        std::vector<double> sum(size_t(w) * size_t(h), 0.0);
        // Each octave has half the cell and half the weight of the one before. Three octaves weigh
        // 1 + 0.5 + 0.25 = 1.75, and dividing by that total brings the sum back to the range 0 to
        // 1.
        double amplitude = 1, total = 0;
        for (int32_t o = 0; o < spec.octaves; ++o) {
            // All octaves draw from the same stream, coarsest first, so each gets a different
            // lattice.
            const std::vector<double> layer = ValueNoise(random, w, h, spec.cell >> o, spec.cellY >> o);
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += layer[i] * amplitude;
            total += amplitude;
            amplitude *= 0.5;
        }
        for (double& v : sum) v /= total;
        return sum;
    }
    // For cellular and hex noise: first one centre for each cell is placed, then every pixel takes
    // its distance to the nearest.
    const int32_t gw = w / spec.cell, gh = h / spec.cell;
    std::vector<double> cx(size_t(gw) * size_t(gh)), cy(cx.size());
    for (int32_t j = 0; j < gh; ++j) {
        for (int32_t i = 0; i < gw; ++i) {
            const size_t k = size_t(j) * gw + i;
            if (spec.type == "cellular") {
                // Two separate statements fix the order of the draws, x before y. The half puts
                // the centre in the middle of a pixel, where NearestCentre measures from, so that
                // pixel gets exactly 0.
                cx[k] = i * spec.cell + random.Below(uint32_t(spec.cell)) + 0.5;
                cy[k] = j * spec.cell + random.Below(uint32_t(spec.cell)) + 0.5;
            } else {  // hex: every other row of centres moved by half a cell
                cx[k] = i * spec.cell + (j % 2 ? spec.cell / 2.0 : 0.0);
                cy[k] = j * spec.cell;
            }
        }
    }
    // The reach scales the distances. In the hex layout the farthest point lies 0.625 of a cell
    // from its nearest centres, and 0.625 / 0.7 is about 0.89, so hex noise stays below the cap of
    // 1.
    return NearestCentre(w, h, spec.cell, cx, cy, spec.type == "cellular" ? 1.0 : 0.7);
}

bool Noise(Reader& r, json_object* o, PixelMap* map) {
    int32_t size[2];
    int64_t seed = 0;
    // The seed is required even for kinds that draw nothing. Its limit of 2^53 leaves room for the
    // multiplication by 4 below.
    if (!r.Size(o, size) || !r.Int(o, "seed", "seed", 0, int64_t(1) << 53, &seed)) return false;
    const int32_t w = size[0], h = size[1];
    std::vector<Rgba> ramp;
    if (json_object* list = r.Member(o, "ramp")) {
        if (!json_object_is_type(list, json_type_array) || json_object_array_length(list) < 2)
            return r.Fail("ramp", "not an array of two or more palette colours");
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* e = json_object_array_get_idx(list, i);
            Rgba c{};
            if (!json_object_is_type(e, json_type_string))
                return r.Fail("ramp[" + std::to_string(i) + "]", "not a colour name");
            if (!r.ColourNamed(json_object_get_string(e), "ramp[" + std::to_string(i) + "]", &c)) return false;
            ramp.push_back(c);
        }
    }
    static const char* const kChannels[4] = {"r", "g", "b", "a"};
    std::vector<double> values[4];
    json_object* grey = r.Member(o, "grey");
    // Checked before any channel is computed, because the ramp is indexed by the grey values
    // alone.
    if (!ramp.empty() && !grey) return r.Fail("ramp", "a ramp quantises \"grey\" noise, which the file does not give");
    for (int c = 0; c < 4; ++c) {
        // Grey noise stands in for red, green and blue; alpha is read from its own member in
        // either case.
        json_object* spec = grey && c < 3 ? grey : r.Member(o, kChannels[c]);
        if (grey && c < 3 && r.Member(o, kChannels[c]))
            return r.Fail(kChannels[c], "given with \"grey\"");
        NoiseSpec s;
        if (!spec) {
            // A channel the file leaves out is 0 for a colour and 1 for alpha, so an image with no
            // "a" member is opaque.
            s.type = "constant";
            s.value = c == 3 ? 1 : 0;
        } else if (!ReadNoiseSpec(r, spec, grey && c < 3 ? "grey" : kChannels[c], size, &s)) {
            return false;
        }
        // Each channel its own stream; the grey one shared by red, green and blue.
        if (grey && c > 0 && c < 3) {
            // Red, green and blue must be identical for a grey pixel, so the first channel's
            // values are copied instead of being drawn from another stream.
            values[c] = values[0];
            continue;
        }
        // Four consecutive stream numbers per seed, so no two pairs of seed and channel share one:
        // seed 1 uses 4 to 7 and seed 2 uses 8 to 11.
        databuild::SeededRandom random(uint64_t(seed) * 4 + uint64_t(c));
        values[c] = Channel(s, random, w, h);
    }
    databuild::Image image = Blank(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            uint8_t* p = At(image, x, y);
            if (!ramp.empty()) {
                // Splits 0 to 1 into equal bands, one per colour. With 4 colours, 0.3 gives index
                // 1; a value of exactly 1 would give index 4, so it is held to the last one.
                const size_t k = std::min(ramp.size() - 1, size_t(values[0][i] * double(ramp.size())));
                std::copy(ramp[k].begin(), ramp[k].end(), p);
                continue;
            }
            // Rounds to the nearest byte instead of cutting off: 0.5 * 255 = 127.5 becomes 128.
            for (int c = 0; c < 4; ++c) p[c] = uint8_t(std::lround(std::clamp(values[c][i], 0.0, 1.0) * 255));
        }
    }
    map->frames.push_back(std::move(image));
    return true;
}

// ---- gradient ----

constexpr int32_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Finds each pixel's position t along the stops and picks one of the two surrounding colours by an
// ordered dither. Colours are not mixed, so the image holds only the exact colours of its stops.
bool Gradient(Reader& r, json_object* o, PixelMap* map) {
    int32_t size[2];
    std::string shape;
    if (!r.Size(o, size) || !r.String(o, "shape", "shape", &shape, std::string("linear"))) return false;
    double a[2] = {}, b[2] = {}, radius = 1;
    if (shape == "linear") {
        if (!r.NumberPair(o, "from", "from", a) || !r.NumberPair(o, "to", "to", b)) return false;
        // Equal points would make the squared length zero, by which the linear case divides below.
        if (a[0] == b[0] && a[1] == b[1]) return r.Fail("to", "the same point as \"from\"");
    } else if (shape == "radial") {
        // The centre goes into a, the point the pixel offsets are measured from in both shapes.
        // The lower limit on the radius keeps the later division away from zero.
        if (!r.NumberPair(o, "centre", "centre", a) || !r.Number(o, "radius", "radius", 0.5, 1e6, &radius))
            return false;
    } else {
        return r.Fail("shape", "not \"linear\" or \"radial\"");
    }
    json_object* list = r.Array(o, "stops", "stops");
    if (!list) return false;
    std::vector<std::pair<double, Rgba>> stops;
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        const std::string path = "stops[" + std::to_string(i) + "]";
        json_object* e = json_object_array_get_idx(list, i);
        if (!json_object_is_type(e, json_type_object)) return r.Fail(path, "not an object");
        double at = 0;
        Rgba c{};
        if (!r.Number(e, "at", path + ".at", 0, 1, &at) || !r.Colour(e, "colour", path + ".colour", &c)) return false;
        // Equal positions are allowed and make a hard edge between two colours; only going
        // backwards is refused, since the search for the segment needs ascending stops.
        if (!stops.empty() && at < stops.back().first) return r.Fail(path + ".at", "before the stop above it");
        stops.emplace_back(at, c);
    }
    // The drawing loop reads stops[k] and stops[k + 1], so there must be two of them.
    if (stops.size() < 2) return r.Fail("stops", "fewer than two stops");
    databuild::Image image = Blank(size[0], size[1]);
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    for (int32_t y = 0; y < size[1]; ++y) {
        for (int32_t x = 0; x < size[0]; ++x) {
            // Measured from the pixel's centre. For a linear gradient from (0, 0) to (100, 0), the
            // pixel at x = 24 gives 24.5 * 100 / 10000 = 0.245.
            const double px = x + 0.5 - a[0], py = y + 0.5 - a[1];
            double t = shape == "linear" ? (px * dx + py * dy) / (dx * dx + dy * dy) : std::hypot(px, py) / radius;
            t = std::clamp(t, 0.0, 1.0);
            // Moves to the last segment whose start is not past t, and stops early enough that k +
            // 1 stays valid. With stops at 0, 0.5, 0.5 and 1, t = 0.5 skips the empty middle
            // segment and starts at the third stop.
            size_t k = 0;
            while (k + 2 < stops.size() && stops[k + 1].first <= t) ++k;
            const double span = stops[k + 1].first - stops[k].first;
            // Held to 0 to 1 because t may lie before the first stop or after the last, where the
            // end colour simply continues. A segment of no length takes its later colour.
            const double f = span > 0 ? std::clamp((t - stops[k].first) / span, 0.0, 1.0) : 1.0;
            // The thresholds run from 0.03125 to 0.96875, so f = 0 always gives the first colour
            // and f = 1 the second. At f = 0.5 exactly 8 of each 4 x 4 block's 16 pixels take the
            // second.
            const double threshold = (kBayer[y & 3][x & 3] + 0.5) / 16.0;
            const Rgba& c = f > threshold ? stops[k + 1].second : stops[k].second;
            std::copy(c.begin(), c.end(), At(image, x, y));
        }
    }
    map->frames.push_back(std::move(image));
    return true;
}

// ---- panel ----

bool Panel(Reader& r, json_object* o, const std::optional<std::vector<int32_t>>& rowNineSlice, PixelMap* map) {
    int32_t size[2], radius = 0;
    Rgba fill{};
    if (!r.Size(o, size) || !r.Int32(o, "radius", "radius", 0, kMaxSide, &radius, 0) ||
        !r.Colour(o, "fill", "fill", &fill))
        return false;
    // Outermost ring first; the drawing loop depends on that order.
    std::vector<std::pair<int32_t, Rgba>> rings;
    int32_t ringWidth = 0;
    if (r.Member(o, "rings")) {
        // An empty list is accepted here and means the same as no "rings" member.
        json_object* list = r.Array(o, "rings", "rings", true);
        if (!list) return false;
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            const std::string path = "rings[" + std::to_string(i) + "]";
            json_object* e = json_object_array_get_idx(list, i);
            if (!json_object_is_type(e, json_type_object)) return r.Fail(path, "not an object");
            int32_t width = 0;
            Rgba c{};
            if (!r.Int32(e, "width", path + ".width", 1, kMaxSide, &width) ||
                !r.Colour(e, "colour", path + ".colour", &c))
                return false;
            rings.emplace_back(width, c);
            ringWidth += width;
            // Tested after each ring, not at the end, so the sum of many wide rings cannot
            // overflow.
            if (ringWidth > kMaxSide) return r.Fail(path, "the rings are wider than any panel");
        }
    }
    Rgba light{}, dark{};
    json_object* bevel = r.Member(o, "bevel");
    // A bevel needs both colours, with no fallback for either. The colour readers report their own
    // failures, so only the wrong type still needs a message below.
    if (bevel && (!json_object_is_type(bevel, json_type_object) || !r.Colour(bevel, "light", "bevel.light", &light) ||
                  !r.Colour(bevel, "dark", "bevel.dark", &dark)))
        return bevel && !json_object_is_type(bevel, json_type_object) ? r.Fail("bevel", "not an object") : false;
    // The nine-slice borders: the row's, and wide enough for the corners.
    json_object* slice = r.Array(o, "nineSlice", "nineSlice");
    if (!slice) return false;
    if (json_object_array_length(slice) != 4) return r.Fail("nineSlice", "not [left, top, right, bottom]");
    std::vector<int32_t> borders;
    for (size_t i = 0; i < 4; ++i) {
        json_object* e = json_object_array_get_idx(slice, i);
        if (!json_object_is_type(e, json_type_int)) return r.Fail("nineSlice", "not four whole numbers");
        const int64_t n = json_object_get_int64(e);
        if (n < 0 || n > kMaxSide) return r.Fail("nineSlice", "out of range 0 to " + std::to_string(kMaxSide));
        borders.push_back(int32_t(n));
    }
    // Reads four entries without checking, so the row's list must have four as well as the file's.
    const auto text = [](const std::vector<int32_t>& v) {
        return std::to_string(v[0]) + ":" + std::to_string(v[1]) + ":" + std::to_string(v[2]) + ":" +
               std::to_string(v[3]);
    };
    if (!rowNineSlice) return r.Fail("nineSlice", "the sprite's row has no nine-slice flag");
    // Compared as given, in the order left, top, right, bottom.
    if (*rowNineSlice != borders)
        return r.Fail("nineSlice", text(borders) + " disagrees with the row's nine-slice=" + text(*rowNineSlice));
    // The part of the panel that must lie inside the unstretched corners. Radius 6 with rings of 2
    // and 1 and a bevel gives max(6, 3 + 1) = 6, so each border must be at least 6.
    const int32_t corner = std::max(radius, ringWidth + (bevel ? 1 : 0));
    for (int32_t side : borders) {
        if (side < corner)
            return r.Fail("nineSlice", "a border narrower than the corner (" + std::to_string(corner) + " pixels)");
    }
    // Opposite borders may meet but not overlap. As each border is at least the radius, this also
    // keeps the rounded corners of one side from running into each other.
    if (borders[0] + borders[2] > size[0] || borders[1] + borders[3] > size[1])
        return r.Fail("nineSlice", "borders wider than the panel");
    databuild::Image image = Blank(size[0], size[1]);
    for (int32_t y = 0; y < size[1]; ++y) {
        for (int32_t x = 0; x < size[0]; ++x) {
            // Distances to the nearest side, 0 for the outermost pixels. Folding the image this
            // way lets one corner's arithmetic serve all four.
            const int32_t ex = std::min(x, size[0] - 1 - x), ey = std::min(y, size[1] - 1 - y);
            double inset = std::min(ex, ey);
            if (ex < radius && ey < radius) {
                // The distance from the pixel's centre to the centre of the corner's circle. With
                // radius 4, the pixel (0, 0) is 4.95 away and stays clear; (1, 1) is 3.54 away and
                // gets inset floor(0.46) = 0, the outermost ring.
                const double d = std::hypot(radius - (ex + 0.5), radius - (ey + 0.5));
                if (d > radius) continue;  // outside the rounded corner: clear
                inset = std::floor(radius - d);
            }
            Rgba c = fill;
            int32_t edge = 0;
            bool inRing = false;
            for (const auto& [width, colour] : rings) {
                // Edge is the total width of the rings already passed. With rings of 2 and 1,
                // insets 0 and 1 take the first, inset 2 the second, and inset 3 onward the fill
                // or bevel.
                if (inset < edge + width) {
                    c = colour;
                    inRing = true;
                    break;
                }
                edge += width;
            }
            // The bevel: the fill's outermost pixels, lit from above-left.
            if (!inRing && bevel && int32_t(inset) == ringWidth) {
                // y == ey holds in the upper half and x == ex in the left half, and the other
                // comparison picks the nearer side. Pixels on the diagonal are light at the top
                // right and bottom left corners.
                const bool topOrLeft = (y == ey && ey <= ex) || (x == ex && ex <= ey);
                c = topOrLeft ? light : dark;
            }
            std::copy(c.begin(), c.end(), At(image, x, y));
        }
    }
    map->frames.push_back(std::move(image));
    return true;
}

// ---- compose ----

// The frames of a layer's source: a pixel map or another generator file.
bool LoadSource(Reader& r, const std::string& source, const std::string& piece, const std::string& path,
                PixelMap* out) {
    std::string text;
    if (!r.Sources().readFile || !r.Sources().readFile(source, &text))
        return r.Fail(path, "cannot read " + source);
    if (EndsWith(source, ".px")) {
        static const std::vector<PaletteColour> none;
        std::vector<std::string> problems;
        // Reports only the first problem of the pixel map, under the member that names it.
        if (!ReadPixelMap(text, source, r.Sources().palette ? *r.Sources().palette : none, out, &problems)) {
            return r.Fail(path, problems.empty() ? source + " is not sound" : problems[0]);
        }
        return r.Charge(path, int64_t(out->width) * out->height * int64_t(out->frames.size()));
    }
    if (!EndsWith(source, ".gen")) return r.Fail(path, source + " is neither a .px nor a .gen file");
    // The first file runs at depth 0, so it can have four levels of generator files below it.
    if (r.Spent().depth >= kMaxDepth) return r.Fail(path, "generator files nested deeper than 4");
    GeneratedImage inner;
    // Nothing may return between the two depth changes, or later layers would be counted as deeper
    // than they are.
    ++r.Spent().depth;
    // The piece takes the sprite's place, which is how a layer picks one part of a "cut" file. No
    // nine-slice is handed on, so Panel refuses and a panel file cannot serve as a layer.
    const bool ok = Generate(text, source, piece, std::nullopt, r.Sources(), r.Spent(), &inner, r.Errors());
    --r.Spent().depth;
    // An alias succeeds without drawing a frame, so it is refused here. On failure the nested
    // file's own errors come first in the list and this one follows for the file that wanted it.
    if (!ok || !inner.aliasOf.empty()) return r.Fail(path, source + " cannot be generated here");
    *out = std::move(inner.map);
    return true;
}

// Draws the layer over the canvas with its top left corner at (atX, atY), cutting off what falls
// outside. Colours are not premultiplied by alpha, hence the division by the resulting alpha.
void Over(databuild::Image& canvas, const databuild::Image& layer, int32_t atX, int32_t atY) {
    for (int32_t y = 0; y < layer.height; ++y) {
        const int32_t cy = atY + y;
        if (cy < 0 || cy >= canvas.height) continue;
        for (int32_t x = 0; x < layer.width; ++x) {
            const int32_t cx = atX + x;
            if (cx < 0 || cx >= canvas.width) continue;
            const uint8_t* s = At(layer, x, y);
            uint8_t* d = At(canvas, cx, cy);
            const uint32_t sa = s[3], da = d[3];
            // A layer alpha of 128 over an opaque pixel gives 128 + 255 * 127 / 255 = 255. A
            // colour of 200 over 100 is then (25600 + 12700) / 255 = 150.
            const uint32_t outA = sa + da * (255 - sa) / 255;
            // Both pixels are fully clear; going on would divide by zero.
            if (outA == 0) continue;
            for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * sa + d[c] * da * (255 - sa) / 255) / outA);
            d[3] = uint8_t(outA);
        }
    }
}

// Draws the layers in file order, so later ones cover earlier ones. The loaded map is shared by
// all frames of the file: a source used in ten frames is read and charged as a source once, though
// each drawing of it is charged.
bool ComposeFrame(Reader& r, json_object* layers, const std::string& path, const int32_t size[2], Rgba background,
                  std::map<std::string, PixelMap>& loaded, databuild::Image* out) {
    *out = Blank(size[0], size[1], background);
    for (size_t i = 0; i < json_object_array_length(layers); ++i) {
        const std::string lp = path + "[" + std::to_string(i) + "]";
        json_object* e = json_object_array_get_idx(layers, i);
        if (!json_object_is_type(e, json_type_object)) return r.Fail(lp, "not an object");
        std::string source, piece;
        // "at" places the layer's top left corner; the source's own origin plays no part. The
        // limits on at, repeat and step keep the farthest position at 4096 + 4095 * 4096 =
        // 16777216, well inside int32.
        int32_t frame = 0, at[2], repeat[2], step[2];
        if (!r.String(e, "source", lp + ".source", &source) || !r.String(e, "piece", lp + ".piece", &piece, "") ||
            !r.Int32(e, "frame", lp + ".frame", 0, kMaxFrames - 1, &frame, 0) ||
            !r.Pair(e, "at", lp + ".at", -kMaxSide, kMaxSide, at, std::array<int32_t, 2>{0, 0}) ||
            !r.Pair(e, "repeat", lp + ".repeat", 1, kMaxSide, repeat, std::array<int32_t, 2>{1, 1}))
            return false;
        // The piece belongs to the key because one "cut" file gives a different image for each
        // piece.
        const std::string key = source + "\n" + piece;
        if (!loaded.count(key)) {
            PixelMap map;
            if (!LoadSource(r, source, piece, lp + ".source", &map)) return false;
            loaded[key] = std::move(map);
        }
        const PixelMap& map = loaded[key];
        if (size_t(frame) >= map.frames.size())
            return r.Fail(lp + ".frame", source + " has " + std::to_string(map.frames.size()) + " frames");
        const databuild::Image& layer = map.frames[size_t(frame)];
        // Read only now because the default step is the layer's own size, which sets repeated
        // copies edge to edge. The charge comes before the drawing and counts every copy in full,
        // including pixels that will be cut off.
        if (!r.Pair(e, "step", lp + ".step", -kMaxSide, kMaxSide, step,
                    std::array<int32_t, 2>{layer.width, layer.height}) ||
            !r.Charge(lp + ".repeat", int64_t(repeat[0]) * repeat[1] * layer.width * layer.height))
            return false;
        for (int32_t ry = 0; ry < repeat[1]; ++ry) {
            for (int32_t rx = 0; rx < repeat[0]; ++rx) Over(*out, layer, at[0] + rx * step[0], at[1] + ry * step[1]);
        }
    }
    return true;
}

// The image k times as large, each pixel a k x k block.
databuild::Image Enlarged(const databuild::Image& from, int32_t k) {
    // The smallest factor is a plain copy; k must be at least 1, since the loop below divides by
    // it.
    if (k == 1) return from;
    databuild::Image out = Blank(from.width * k, from.height * k);
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            // Integer division maps each block back to its pixel: with k = 3, columns 0 to 2 read
            // column 0 and columns 3 to 5 read column 1.
            const uint8_t* s = At(from, x / k, y / k);
            std::copy(s, s + 4, At(out, x, y));
        }
    }
    return out;
}

bool ComposeFrames(Reader& r, json_object* o, PixelMap* map);

// A composition drawn at its "size" and then enlarged by its "scale" (a
// whole factor, nearest neighbour): its origin is given at the drawn size,
// as a pixel map's is.
bool Compose(Reader& r, json_object* o, PixelMap* map) {
    int32_t scale = 1;
    if (!r.Int32(o, "scale", "scale", 1, kMaxScale, &scale, 1) || !ComposeFrames(r, o, map)) return false;
    if (scale == 1) return true;
    for (databuild::Image& frame : map->frames) {
        // The size limits were met by the drawn image, so the enlarged one is tested again, in 64
        // bits. A 512 x 512 frame may be doubled to 1048576 pixels but not tripled.
        if (int64_t(frame.width) * scale > kMaxSide || int64_t(frame.height) * scale > kMaxSide ||
            int64_t(frame.width) * frame.height * scale * scale > kMaxPixels)
            return r.Fail("scale", "the enlarged image would be larger than " + std::to_string(kMaxPixels) +
                                       " pixels or " + std::to_string(kMaxSide) + " a side");
        // Charged before Enlarged allocates the image, frame by frame.
        if (!r.Charge("scale", int64_t(frame.width) * frame.height * scale * scale)) return false;
        frame = Enlarged(frame, scale);
    }
    // Generate multiplies the file's origin by this afterwards.
    map->scale = scale;
    return true;
}

bool ComposeFrames(Reader& r, json_object* o, PixelMap* map) {
    int32_t size[2];
    Rgba background{};
    json_object* frames = r.Member(o, "frames");
    // Capped one above the limit, so any longer array fits an int32 and still fails the next test.
    // A "frames" member that is not an array counts as 1 for now and is refused further down.
    const int32_t count = frames && json_object_is_type(frames, json_type_array)
                              ? int32_t(std::min<size_t>(json_object_array_length(frames), kMaxFrames + 1))
                              : 1;
    if (count > kMaxFrames) return r.Fail("frames", "more than " + std::to_string(kMaxFrames) + " frames");
    // Charges the blank canvases of all frames at once. An empty "frames" array has count 0 and
    // passes here, to be refused below.
    if (!r.Size(o, size, count) || !r.Colour(o, "background", "background", &background, Rgba{0, 0, 0, 0}))
        return false;
    std::map<std::string, PixelMap> loaded;
    // A still image gives its layers directly, without a "frames" array.
    if (!frames) {
        json_object* layers = r.Array(o, "layers", "layers");
        databuild::Image image;
        if (!layers || !ComposeFrame(r, layers, "layers", size, background, loaded, &image)) return false;
        map->frames.push_back(std::move(image));
        return true;
    }
    if (!json_object_is_type(frames, json_type_array) || count == 0)
        return r.Fail("frames", "not an array of frames");
    for (int32_t f = 0; f < count; ++f) {
        const std::string fp = "frames[" + std::to_string(f) + "]";
        json_object* e = json_object_array_get_idx(frames, size_t(f));
        if (!json_object_is_type(e, json_type_object)) return r.Fail(fp, "not an object");
        json_object* layers = r.Array(e, "layers", fp + ".layers");
        databuild::Image image;
        if (!layers || !ComposeFrame(r, layers, fp + ".layers", size, background, loaded, &image)) return false;
        map->frames.push_back(std::move(image));
    }
    return true;
}

// ---- cut ----

struct CutLayer {
    // Only the first frame is cut.
    PixelMap picture;
    std::vector<std::string> pieces;  // rows of piece characters, '.' none
};

// Every part in the file is checked, but only the one named like the sprite is drawn. A mistake in
// one part therefore stops all sprites cut from the same file, not just its own.
bool Cut(Reader& r, json_object* o, const std::string& sprite, PixelMap* map) {
    json_object* layers = r.Array(o, "layers", "layers");
    if (!layers) return false;
    std::vector<CutLayer> cut;
    if (json_object_array_length(layers) > 16) return r.Fail("layers", "more than 16 layers");
    for (size_t i = 0; i < json_object_array_length(layers); ++i) {
        const std::string lp = "layers[" + std::to_string(i) + "]";
        json_object* e = json_object_array_get_idx(layers, i);
        if (!json_object_is_type(e, json_type_object)) return r.Fail(lp, "not an object");
        CutLayer layer;
        std::string source;
        if (!r.String(e, "picture", lp + ".picture", &source) ||
            !LoadSource(r, source, "", lp + ".picture", &layer.picture))
            return false;
        if (layer.picture.frames.empty()) return r.Fail(lp + ".picture", source + " has no frame");
        json_object* rows = r.Array(e, "pieces", lp + ".pieces");
        if (!rows) return false;
        const databuild::Image& picture = layer.picture.frames[0];
        // The piece map must match the picture pixel for pixel, since the loops below index both
        // with the same x and y.
        if (int32_t(json_object_array_length(rows)) != picture.height)
            return r.Fail(lp + ".pieces", std::to_string(json_object_array_length(rows)) + " rows for a picture " +
                                              std::to_string(picture.height) + " high");
        for (size_t y = 0; y < json_object_array_length(rows); ++y) {
            json_object* row = json_object_array_get_idx(rows, y);
            // The length is in bytes, so each piece must be a single-byte character; an accented
            // letter would count as two or more.
            if (!json_object_is_type(row, json_type_string) ||
                json_object_get_string_len(row) != picture.width)
                return r.Fail(lp + ".pieces", "row " + std::to_string(y) + " is not " +
                                                  std::to_string(picture.width) + " characters");
            layer.pieces.emplace_back(json_object_get_string(row), size_t(picture.width));
            for (int32_t x = 0; x < picture.width; ++x) {
                // Every pixel that is not fully clear must have an owner, so no part of the
                // picture is lost in the cut. The reverse is allowed: a clear pixel may carry a
                // piece character and then widens that piece's box.
                if (At(picture, x, int32_t(y))[3] != 0 && layer.pieces.back()[size_t(x)] == '.')
                    return r.Fail(lp + ".pieces", "the opaque pixel (" + std::to_string(x) + ", " +
                                                      std::to_string(y) + ") belongs to no piece");
            }
        }
        cut.push_back(std::move(layer));
    }
    json_object* parts = r.Object(o, "parts", "parts");
    if (!parts) return false;
    bool found = false;
    json_object_object_foreach(parts, name, part) {
        const std::string pp = std::string("parts.") + name;
        if (!json_object_is_type(part, json_type_object)) return r.Fail(pp, "not an object");
        int32_t layerIndex = 0, point[2];
        std::string piece;
        // The layer defaults to 0, which exists because an empty "layers" array was refused above.
        if (!r.Int32(part, "layer", pp + ".layer", 0, int32_t(cut.size()) - 1, &layerIndex, 0) ||
            !r.String(part, "piece", pp + ".piece", &piece) ||
            !r.Pair(part, "point", pp + ".point", -kMaxSide, kMaxSide, point))
            return false;
        if (piece.size() != 1 || piece[0] == '.') return r.Fail(pp + ".piece", "not one piece character");
        const CutLayer& layer = cut[size_t(layerIndex)];
        const databuild::Image& picture = layer.picture.frames[0];
        // Starts as an inside-out box that any matching pixel corrects; if right is still -1
        // afterwards, the piece was not found.
        int32_t left = picture.width, top = picture.height, right = -1, bottom = -1;
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < picture.width; ++x) {
                if (layer.pieces[size_t(y)][size_t(x)] != piece[0]) continue;
                left = std::min(left, x), top = std::min(top, y), right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0) return r.Fail(pp + ".piece", "the piece map has no '" + piece + "'");
        // The assembled point lies on the piece: it becomes the origin.
        if (point[0] < 0 || point[1] < 0 || point[0] >= picture.width || point[1] >= picture.height ||
            layer.pieces[size_t(point[1])][size_t(point[0])] != piece[0])
            return r.Fail(pp + ".point", "outside its piece");
        // Comes after the checks on purpose, so parts for other sprites are checked too.
        if (sprite != name) continue;
        found = true;
        databuild::Image image = Blank(right - left + 1, bottom - top + 1);
        for (int32_t y = top; y <= bottom; ++y) {
            for (int32_t x = left; x <= right; ++x) {
                // Pixels of other pieces inside the box are left clear, so interlocking pieces
                // come apart cleanly.
                if (layer.pieces[size_t(y)][size_t(x)] == piece[0])
                    std::copy(At(picture, x, y), At(picture, x, y) + 4, At(image, x - left, y - top));
            }
        }
        map->frames = {std::move(image)};
        // The point is given in the whole picture and moved into the cropped image. For a piece
        // covering x from 10 to 19 and a point at x = 14, the image is 10 wide with its origin at
        // x = 4.
        map->originX = point[0] - left;
        map->originY = point[1] - top;
    }
    if (!found) return r.Fail("parts", "no piece for " + sprite);
    // Set here because Generate leaves size and origin alone for this kind.
    map->width = map->frames[0].width;
    map->height = map->frames[0].height;
    return true;
}

// ---- glyphs ----

// The code points of UTF-8 text; false when it is not valid UTF-8.
bool CodePoints(const std::string& text, std::vector<uint32_t>* out) {
    for (size_t i = 0; i < text.size();) {
        const uint8_t b = uint8_t(text[i]);
        // The leading bits of the first byte give the length: 0 for one byte, 110 for two, 1110
        // for three, 11110 for four. Anything else, such as a stray continuation byte, gives 0 and
        // is refused, as is a sequence cut off by the end of the text.
        const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + size_t(n) > text.size()) return false;
        // The mask drops the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. The
        // bytes C3 A9 give 3, then (3 << 6) | 0x29 = 0xE9.
        uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const uint8_t next = uint8_t(text[i + size_t(k)]);
            if ((next >> 6) != 2) return false;
            c = (c << 6) | (next & 0x3F);
        }
        out->push_back(c);
        i += size_t(n);
    }
    return true;
}

// Draws a sheet of characters, one to a cell, from left to right and top to bottom in the order of
// the text.
bool Glyphs(Reader& r, json_object* o, PixelMap* map) {
    int32_t size[2], cell[2], pixelSize = 0;
    std::string face, characters;
    if (!r.Size(o, size) || !r.Pair(o, "cell", "cell", 1, kMaxSide, cell) ||
        !r.Int32(o, "pixelSize", "pixelSize", 1, 1024, &pixelSize) || !r.String(o, "face", "face", &face) ||
        !r.String(o, "characters", "characters", &characters))
        return false;
    // Refuses separators and a leading dot, so the name joined to the font folder below stays an
    // entry of that folder.
    if (face.empty() || face.find('/') != std::string::npos || face.find('\\') != std::string::npos || face[0] == '.')
        return r.Fail("face", "a face file name of the font folder, not a path");
    std::vector<uint32_t> codes;
    if (!CodePoints(characters, &codes) || codes.empty()) return r.Fail("characters", "not UTF-8 text");
    // Counts whole cells only. A cell larger than the image gives 0, and as there is at least one
    // character the next test then fails, which also keeps the column count below from being zero.
    const int64_t cells = int64_t(size[0] / cell[0]) * (size[1] / cell[1]);
    if (int64_t(codes.size()) > cells)
        return r.Fail("characters", std::to_string(codes.size()) + " characters for " + std::to_string(cells) +
                                        " cells");
    std::vector<databuild::FontRange> ranges;
    // One range of a single code for each character, in the order of the text.
    for (uint32_t c : codes) ranges.push_back(databuild::FontRange{c, c});
    databuild::FontRaster raster;
    std::string error;
    if (!databuild::RasteriseFont(r.Sources().fontDir + "/" + face, pixelSize, ranges, false, &raster, &error))
        return r.Fail("face", error);
    // Names the first character the face cannot draw instead of leaving a blank cell.
    if (!raster.missing.empty()) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(raster.missing[0]));
        return r.Fail("characters", std::string("the face lacks ") + code);
    }
    databuild::Image image = Blank(size[0], size[1]);
    const int32_t columns = size[0] / cell[0];
    for (size_t i = 0; i < codes.size(); ++i) {
        // Looked up by code, since the order of the raster's glyphs need not be the order of the
        // text.
        const auto g = std::find_if(raster.glyphs.begin(), raster.glyphs.end(),
                                    [&](const databuild::RasterGlyph& glyph) { return glyph.ch == codes[i]; });
        if (g == raster.glyphs.end()) continue;
        // With 16 columns of 8 x 12 cells, character 37 is in column 5 of row 2, at (40, 24).
        const int32_t cx = int32_t(i) % columns * cell[0], cy = int32_t(i) / columns * cell[1];
        // Centred in its cell by the pen advance and the line height; what
        // would cross into the next cell is cut.
        const int32_t gx = cx + (cell[0] - g->shift) / 2 + g->offset;
        const int32_t gy = cy + (cell[1] - raster.lineHeight) / 2 + g->yoffset;
        for (int32_t y = 0; y < g->image.height; ++y) {
            for (int32_t x = 0; x < g->image.width; ++x) {
                const int32_t px = gx + x, py = gy + y;
                if (px < cx || py < cy || px >= cx + cell[0] || py >= cy + cell[1]) continue;
                uint8_t* p = At(image, px, py);
                // White pixels with the glyph's shape in alpha alone, so the sheet can be tinted
                // when it is drawn.
                p[0] = p[1] = p[2] = 255;
                p[3] = At(g->image, x, y)[3];
            }
        }
    }
    map->frames.push_back(std::move(image));
    return true;
}

// Runs for the sprite's own file and again for each nested one, with the same budget. On false,
// out may be partly filled and must not be used.
bool Generate(const std::string& text, const std::string& file, const std::string& sprite,
              const std::optional<std::vector<int32_t>>& nineSlice, const GenerateSources& sources, Budget& budget,
              GeneratedImage* out, std::vector<std::string>* errors) {
    Reader r(file, sources, budget, errors);
    json_tokener_error parseError = json_tokener_success;
    // Owns the whole parsed tree and frees it on every return. All the json_object pointers used
    // by the generators are borrowed from it, so none may be kept beyond this call.
    JsonPtr root(json_tokener_parse_verbose(text.c_str(), &parseError), &json_object_put);
    if (!root || !json_object_is_type(root.get(), json_type_object)) {
        if (errors)
            errors->push_back(file + ": not a JSON object" +
                              (root ? std::string() : std::string(" (") + json_tokener_error_desc(parseError) + ")"));
        return false;
    }
    json_object* o = root.get();
    std::string kind;
    if (!r.String(o, "kind", "kind", &kind)) return false;
    PixelMap& map = out->map;
    // An alias only names another image and leaves the map without frames, so it returns before
    // the code below, which reads the first frame.
    if (kind == "alias") {
        if (!r.String(o, "of", "of", &out->aliasOf)) return false;
        return out->aliasOf.empty() ? r.Fail("of", "empty") : true;
    }
    bool ok = false;
    // Each generator leaves at least one frame in the map when it succeeds; the size below is
    // taken from the first. The nine-slice matters only to panels and the sprite's name only to
    // cuts.
    if (kind == "noise") ok = Noise(r, o, &map);
    else if (kind == "gradient") ok = Gradient(r, o, &map);
    else if (kind == "panel") ok = Panel(r, o, nineSlice, &map);
    else if (kind == "compose") ok = Compose(r, o, &map);
    else if (kind == "cut") ok = Cut(r, o, sprite, &map);
    else if (kind == "glyphs") ok = Glyphs(r, o, &map);
    else return r.Fail("kind", "unknown kind \"" + kind + "\"");
    if (!ok) return false;
    // A cut has already set its size and an origin from its part's point, so "origin" and "fps"
    // are read only for the other kinds.
    if (kind != "cut") {
        int32_t origin[2], fps = 30;
        map.width = map.frames[0].width;
        map.height = map.frames[0].height;
        if (!r.Pair(o, "origin", "origin", -kMaxSide, kMaxSide, origin, std::array<int32_t, 2>{0, 0}) ||
            !r.Int32(o, "fps", "fps", 0, 1000, &fps, 30))
            return false;
        // The file gives the origin in pixels before enlarging: [8, 8] at scale 4 becomes (32,
        // 32).
        map.originX = origin[0] * map.scale;
        map.originY = origin[1] * map.scale;
        map.fps = float(fps);
    }
    // One entry for each frame, so the list stays as long as the frames.
    map.frameLines.assign(map.frames.size(), 1);
    return true;
}

}  // namespace

// The way in from outside. An alias is not followed here: the caller gets the name in aliasOf and
// an empty map.
bool GenerateImage(const std::string& text, const std::string& file, const std::string& sprite,
                   const std::optional<std::vector<int32_t>>& nineSlice, const GenerateSources& sources,
                   GeneratedImage* out, std::vector<std::string>* errors) {
    // A new budget for each call, so the limits hold for one image with all its sources, and one
    // costly image takes nothing from the next. Resetting out matters because the generators
    // append frames to whatever the map holds.
    Budget budget;
    *out = GeneratedImage{};
    return Generate(text, file, sprite, nineSlice, sources, budget, out, errors);
}

}  // namespace game
