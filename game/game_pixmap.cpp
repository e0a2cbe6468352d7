// The pixel-map reader: header keys, palette, drawn and derived frames, the
// palette check and the nearest-neighbour enlargement.
#include "game/game_pixmap.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "game/game_assets.h"

namespace game {

namespace {

// Turns the text of a pixel map into finished RGBA frames, or one error naming the file and line.
// Read walks the text line by line: header lines go through Key and Colour, which fill in the
// size, origin, scale and palette characters. The first "frame" line closes the header, checking
// it as a whole, and from then on lines are frame lines or rows of a drawn frame. Frames stay at
// their written size while they are read, so derived frames copy small pixels, and the scale is
// applied at the very end to frames, size and origin together.
constexpr int32_t kMaxSide = 4096;
constexpr int32_t kMaxScale = 16;
// Read multiplies the origin by the scale at the end; at the limits that is 65536 * 16 = 1048576,
// well within int32_t.
constexpr int32_t kMaxOrigin = 65536;
// Pixels before enlargement: those the rows spell out plus those derived
// frames copy, held to a multiple of the text's size.
constexpr uint64_t kPixelsPerByte = 16, kFreePixels = 4096;
// Pixels after enlargement, over every frame.
constexpr uint64_t kMaxBuiltPixels = uint64_t(1) << 24;

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct PaletteEntry {
    Rgba colour;
    int32_t line = 0;  // 0: the default clear "."
    // Set for colours written as "#..."; HeaderDone checks just these, since a named colour was
    // taken from the palette itself.
    bool hex = false;
};

// A whole decimal number with an optional sign in [lo, hi].
bool Number(const std::string& text, int64_t lo, int64_t hi, int64_t* out) {
    // A sign is skipped only when something follows it, so a lone "-" reaches the digit loop and
    // is refused there.
    size_t i = text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // At most nine digits, leading zeros included, so n cannot overflow before the range check.
    if (i == text.size() || text.size() - i > 9) return false;
    int64_t n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
    }
    if (text[0] == '-') n = -n;
    if (n < lo || n > hi) return false;
    *out = n;
    return true;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Expects the caller to have seen the leading "#", which is not checked here. Seven characters
// give three pairs and leave alpha at its preset 255, nine give four: "#ff8000" becomes 255, 128,
// 0, 255.
std::optional<Rgba> HexColour(const std::string& text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    uint8_t c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const int hi = Hex(text[i * 2 + 1]), lo = Hex(text[i * 2 + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        c[i] = uint8_t(hi * 16 + lo);
    }
    return Rgba{c[0], c[1], c[2], c[3]};
}

// A fully clear colour passes whatever its r, g and b. Otherwise those three must equal an entry
// that is not fully clear; alpha is not compared, so a translucent shade of a palette colour
// passes too.
bool InPalette(const Rgba& c, const std::vector<PaletteColour>& palette) {
    if (c.a == 0) return true;
    for (const PaletteColour& p : palette) {
        if (p.a != 0 && p.r == c.r && p.g == c.g && p.b == c.b) return true;
    }
    return false;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// Rows are stored top to bottom, four bytes a pixel: in an image 10 wide, (3, 2) starts at byte (2
// * 10 + 3) * 4 = 92. There is no bounds check, so callers must pass a position inside the image.
void Put(databuild::Image& image, int32_t x, int32_t y, const Rgba& c) {
    uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

// A frame derived from `from`: mirrored, flipped or shifted (pixels moved
// past the edge are lost, those uncovered are clear).
databuild::Image Derived(const databuild::Image& from, const std::string& how, int32_t dx, int32_t dy) {
    // All zero bytes means fully clear, which is what pixels skipped below keep.
    databuild::Image out{from.width, from.height, std::vector<uint8_t>(from.rgba.size(), 0)};
    for (int32_t y = 0; y < from.height; ++y) {
        for (int32_t x = 0; x < from.width; ++x) {
            // Works backwards, finding for each target pixel the source it comes from, so no
            // target is written twice. In a frame 4 wide, mirror fills x = 0 from 3; a shift of dx
            // = 1 fills x = 1 from 0, while x = 0 would need -1 and stays clear.
            int32_t sx = x, sy = y;
            if (how == "mirror") sx = from.width - 1 - x;
            if (how == "flip") sy = from.height - 1 - y;
            if (how == "shift") sx = x - dx, sy = y - dy;
            if (sx < 0 || sy < 0 || sx >= from.width || sy >= from.height) continue;
            const uint8_t* s = &from.rgba[(size_t(sy) * size_t(from.width) + size_t(sx)) * 4];
            Put(out, x, y, Rgba{s[0], s[1], s[2], s[3]});
        }
    }
    return out;
}

databuild::Image Enlarged(const databuild::Image& from, int32_t k) {
    if (k == 1) return from;
    databuild::Image out{from.width * k, from.height * k, {}};
    out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            // Integer division repeats each source pixel over a k by k block: with k = 2, columns
            // 0 and 1 read source column 0, and 2 and 3 read column 1.
            const uint8_t* s = &from.rgba[(size_t(y / k) * size_t(from.width) + size_t(x / k)) * 4];
            Put(out, x, y, Rgba{s[0], s[1], s[2], s[3]});
        }
    }
    return out;
}

// State of one reading, used for a single call of Read. The two references are not copies, so the
// file name and palette must outlive it. ReadPixelMap initialises it by position, so the order of
// the first four fields matters.
struct Reader {
    const std::string& file;
    const std::vector<PaletteColour>& palette;
    std::vector<std::string>* errors;
    PixelMap map;
    std::map<char, PaletteEntry> colours{{'.', PaletteEntry{}}};
    bool sized = false, placed = false, paletteChecked = false;
    int32_t w = 0, h = 0;
    uint64_t pixelsLeft = 0;

    // Returns false so that a caller can report and give up in one statement; errors may be null,
    // and then the text is dropped.
    bool Fail(int32_t line, const std::string& text) {
        if (errors) errors->push_back(file + ":" + std::to_string(line) + ": " + text);
        return false;
    }

    bool Key(int32_t line, const std::vector<std::string>& words) {
        const std::string& key = words[0];
        int64_t a = 0, b = 0;
        if (key == "size") {
            if (words.size() != 3 || !Number(words[1], 1, kMaxSide, &a) || !Number(words[2], 1, kMaxSide, &b))
                return Fail(line, "size is \"size <width> <height>\", each 1 to " + std::to_string(kMaxSide));
            w = int32_t(a), h = int32_t(b), sized = true;
        } else if (key == "origin") {
            if (words.size() != 3 || !Number(words[1], -kMaxOrigin, kMaxOrigin, &a) ||
                !Number(words[2], -kMaxOrigin, kMaxOrigin, &b))
                return Fail(line, "origin is \"origin <x> <y>\", whole numbers");
            map.originX = int32_t(a), map.originY = int32_t(b), placed = true;
        } else if (key == "fps") {
            char* end = nullptr;
            const double fps = words.size() == 2 ? std::strtod(words[1].c_str(), &end) : -1;
            // The word count is tested first because end is still null when strtod was not called.
            // *end rejects trailing text such as "12x", and the negated range test also rejects
            // NaN, for which both comparisons are false.
            if (words.size() != 2 || end == words[1].c_str() || *end != 0 || !(fps >= 0 && fps <= 1000))
                return Fail(line, "fps is \"fps <frames per second>\", 0 to 1000");
            map.fps = float(fps);
        } else if (key == "scale") {
            if (words.size() != 2 || !Number(words[1], 1, kMaxScale, &a))
                return Fail(line, "scale is \"scale <k>\", 1 to " + std::to_string(kMaxScale));
            map.scale = int32_t(a);
        } else if (key == "offpalette") {
            if (words.size() != 1) return Fail(line, "offpalette takes nothing");
            map.offPalette = true;
        } else if (key.size() == 1) {
            return Colour(line, words);
        } else {
            return Fail(line, "\"" + key + "\" is neither a key (size, origin, fps, scale, offpalette, frame) "
                              "nor a palette character");
        }
        return true;
    }

    bool Colour(int32_t line, const std::vector<std::string>& words) {
        const char c = words[0][0];
        if (c <= ' ' || c > '~') return Fail(line, "a palette character is a printable ASCII character");
        if (words.size() != 2) return Fail(line, "a palette line is \"<character> <colour name or #rrggbb[aa]>\"");
        if (colours.count(c) && colours[c].line > 0)
            return Fail(line, std::string("the palette character \"") + c + "\" is given twice");
        PaletteEntry entry;
        entry.line = line;
        if (words[1][0] == '#') {
            const std::optional<Rgba> rgba = HexColour(words[1]);
            if (!rgba) return Fail(line, "\"" + words[1] + "\" is not a colour #rrggbb or #rrggbbaa");
            entry.colour = *rgba;
            entry.hex = true;
        } else {
            const PaletteColour* named = nullptr;
            for (const PaletteColour& p : palette) {
                // There is no break, so if a name occurs twice in the palette the last entry wins.
                if (p.name == words[1]) named = &p;
            }
            if (!named) return Fail(line, "palette.txt has no colour \"" + words[1] + "\"");
            entry.colour = Rgba{named->r, named->g, named->b, named->a};
        }
        colours[c] = entry;
        return true;
    }

    // Once the header is over: the size and origin are there, and every
    // colour the map defines conforms to the palette unless it says not to.
    bool HeaderDone(int32_t line) {
        if (paletteChecked) return true;
        // Set before the checks, so they run once, at the first frame. That is enough because a
        // failure ends the reading and Read refuses header lines after a frame.
        paletteChecked = true;
        if (!sized) return Fail(line, "a frame before \"size <width> <height>\"");
        if (!placed) return Fail(line, "a frame before \"origin <x> <y>\"");
        // Widened before multiplying: 4096 * 4096 * 16 * 16 is 2^32, too much for 32 bits.
        if (uint64_t(w) * uint64_t(h) * uint64_t(map.scale) * uint64_t(map.scale) > kMaxBuiltPixels)
            return Fail(line, "the frames are too large once enlarged");
        for (const auto& [c, entry] : colours) {
            // Waiting until the header ends lets "offpalette" stand after the colours it excuses.
            // The error points to the colour's own line, not the frame's.
            if (entry.hex && !map.offPalette && !InPalette(entry.colour, palette))
                return Fail(entry.line, std::string("the colour of \"") + c +
                                            "\" is not in palette.txt (say \"offpalette\" to allow it)");
        }
        return true;
    }

    // Must run before the frame is allocated, hence the + 1 for the one about to be added. A text
    // of 100 bytes has a budget of 4096 + 16 * 100 = 5696 pixels, so five frames of 32 by 32
    // (5120) fit and a sixth is refused.
    bool Charge(int32_t line) {
        const uint64_t pixels = uint64_t(w) * uint64_t(h);
        const uint64_t built = pixels * uint64_t(map.scale) * uint64_t(map.scale) * (map.frames.size() + 1);
        if (pixels > pixelsLeft || built > kMaxBuiltPixels)
            return Fail(line, "too many frames for the size of the file");
        pixelsLeft -= pixels;
        return true;
    }

    bool Row(int32_t line, const std::string& row, databuild::Image& frame, int32_t y) {
        if (int32_t(row.size()) != w)
            return Fail(line, "the row has " + std::to_string(row.size()) + " characters, the size says " +
                                  std::to_string(w));
        for (int32_t x = 0; x < w; ++x) {
            const auto found = colours.find(row[size_t(x)]);
            if (found == colours.end())
                return Fail(line, std::string("\"") + row[size_t(x)] + "\" is not a palette character");
            Put(frame, x, y, found->second.colour);
        }
        return true;
    }

    // A "frame" line: a drawn frame (its rows follow) or a derived one.
    bool Frame(int32_t line, const std::vector<std::string>& words, bool* drawn) {
        if (!HeaderDone(line) || !Charge(line)) return false;
        map.frameLines.push_back(line);
        *drawn = words.size() == 1;
        if (*drawn) {
            map.frames.push_back(databuild::Image{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0)});
            return true;
        }
        const std::string& how = words[1];
        int64_t from = 0, dx = 0, dy = 0;
        const bool shift = how == "shift";
        if ((how != "mirror" && how != "flip" && !shift) || words.size() != (shift ? 5u : 3u))
            return Fail(line, "a frame is \"frame\", \"frame mirror N\", \"frame flip N\" or \"frame shift N dx dy\"");
        // With no frames yet the upper bound is -1, so every number is refused. A derived frame
        // counts as an earlier frame and can itself be a source.
        if (!Number(words[2], 0, int64_t(map.frames.size()) - 1, &from))
            return Fail(line, "\"" + words[2] + "\" is not an earlier frame (" +
                                  (map.frames.empty() ? std::string("there is none")
                                                      : "0 to " + std::to_string(map.frames.size() - 1)) +
                                  ")");
        // A shift by the full width or height is allowed and leaves the frame wholly clear.
        if (shift && (!Number(words[3], -w, w, &dx) || !Number(words[4], -h, h, &dy)))
            return Fail(line, "a shift is whole numbers within the frame's size");
        map.frames.push_back(Derived(map.frames[size_t(from)], how, int32_t(dx), int32_t(dy)));
        return true;
    }

    // For drawn frames only, as it takes the last frame and its line. With h = 8 and rowsLeft = 3
    // it reports 5 rows.
    bool ShortFrame(int32_t rowsLeft) {
        return Fail(map.frameLines.back(), "frame " + std::to_string(map.frames.size() - 1) + " has " + std::to_string(h - rowsLeft) +
                              " rows, the size says " + std::to_string(h));
    }

    bool Read(const std::string& text) {
        pixelsLeft = kFreePixels + kPixelsPerByte * uint64_t(text.size());
        int32_t rowsLeft = 0, lineNumber = 0;
        size_t at = 0;
        // <= gives a text ending in a newline one more, empty line, which the checks on last
        // discard; an empty text also gets one pass and then fails for having no frame.
        while (at <= text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            const bool last = end == text.size();
            at = end + 1;
            ++lineNumber;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (rowsLeft > 0) {
                if (last && line.empty()) break;
                const std::vector<std::string> words = Words(line);
                // A "frame" line where a row is due means the previous frame is short, a clearer
                // message than a wrong row length. A line exactly w long is still read as a row,
                // since palette characters may spell "frame".
                if (!words.empty() && words[0] == "frame" && int32_t(line.size()) != w) return ShortFrame(rowsLeft);
                if (!Row(lineNumber, line, map.frames.back(), h - rowsLeft)) return false;
                --rowsLeft;
                continue;
            }
            if (last && line.empty()) break;
            const std::vector<std::string> words = Words(line);
            // Applies only outside a drawn frame; among its rows, blank lines and lines starting
            // with "#" are read as rows.
            if (words.empty() || words[0][0] == '#') continue;
            if (words[0] == "frame") {
                bool drawn = false;
                if (!Frame(lineNumber, words, &drawn)) return false;
                rowsLeft = drawn ? h : 0;
            } else if (!map.frames.empty()) {
                // HeaderDone has already checked size, scale and colours, and existing frames were
                // built with them, so a later change would break both.
                return Fail(lineNumber, "keys and palette lines come before the first frame");
            } else if (!Key(lineNumber, words)) {
                return false;
            }
        }
        if (rowsLeft > 0) return ShortFrame(rowsLeft);
        if (map.frames.empty()) return Fail(lineNumber, "the map has no frame");
        // Enlarging last keeps shifts in written pixels: "frame shift 0 1 0" at scale 4 moves the
        // built image by 4. The origin is scaled likewise, 3 4 becoming 12 16.
        for (databuild::Image& frame : map.frames) frame = Enlarged(frame, map.scale);
        map.width = w * map.scale;
        map.height = h * map.scale;
        map.originX *= map.scale;
        map.originY *= map.scale;
        return true;
    }
};

}  // namespace

bool ReadPixelMap(const std::string& text, const std::string& file, const std::vector<PaletteColour>& palette,
                  PixelMap* out, std::vector<std::string>* errors) {
    Reader reader{file, palette, errors, {}};
    // Reading stops at the first failure, so a call adds at most one error and leaves *out
    // untouched.
    if (!reader.Read(text)) return false;
    *out = std::move(reader.map);
    return true;
}

}  // namespace game
