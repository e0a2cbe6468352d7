// Helpers for the image tests: small images built in memory with the image
// libraries' writers, the runner's own format built byte by byte, pixel
// access, and capture of log lines.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"

namespace image_test {

using Bytes = std::vector<uint8_t>;

struct RGBA {
    uint8_t r, g, b, a;
    bool operator==(const RGBA&) const = default;
};

// Pixel (x, y) of an RGBA block of the given width.
inline RGBA PixelAt(const void* pixels, int32_t width, int32_t x, int32_t y) {
    RGBA p;
    std::memcpy(&p, static_cast<const uint8_t*>(pixels) + (size_t(y) * width + x) * 4, 4);
    return p;
}

// Every pixel of a block, rows top to bottom.
inline std::vector<RGBA> AllPixels(const void* pixels, int32_t width, int32_t height) {
    std::vector<RGBA> out(size_t(width) * height);
    if (!out.empty()) std::memcpy(out.data(), pixels, out.size() * 4);
    return out;
}

// A PNG written by libpng's classic writer: rows of raw samples in the
// colour type and bit depth given, with an optional palette (RGB triples),
// transparency chunk (palette alphas, or one grey / RGB sample) and Adam7
// interlacing.
struct PNGSpec {
    int width = 1;
    int height = 1;
    int colourType = 6;  // PNG_COLOR_TYPE_RGB_ALPHA
    int bitDepth = 8;
    Bytes rows;          // height rows of raw bytes, no filter byte
    Bytes palette;       // 3 bytes per entry
    Bytes paletteAlpha;  // tRNS of a palette image
    std::vector<uint16_t> transparentColour;  // tRNS of a grey (1) or RGB (3) image
    bool interlaced = false;
};
Bytes MakePNG(const PNGSpec& spec);

// An 8-bit RGBA PNG of the given pixels.
Bytes MakeRGBAPNG(int width, int height, const std::vector<RGBA>& pixels);

// A GIF written by giflib: a logical screen with an optional global colour
// map, an optional graphic control block, and one image (or more, each the
// same) with an optional local map.
struct GIFSpec {
    int screenWidth = 1;
    int screenHeight = 1;
    int background = 0;
    std::vector<RGBA> globalMap;  // size a power of two, or empty for none
    int transparent = -1;         // -1: no graphic control block
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    bool interlaced = false;
    std::vector<RGBA> localMap;
    Bytes indices;  // width x height, rows top to bottom
    int imageCount = 1;
};
Bytes MakeGIF(const GIFSpec& spec);

// A baseline JPEG at quality 100 of width x height samples with 1, 3 or 4
// components (grey, RGB or CMYK).
Bytes MakeJPEG(int width, int height, int components, const Bytes& samples);

// The zlib stream of the bytes.
Bytes Zlib(const Bytes& bytes);

// A "fioq" image: the 12-byte header and the op stream.
Bytes MakeFioq(uint16_t width, uint16_t height, const Bytes& ops);

// A "2zoq" image: the outer header with the unpacked size (or the one given)
// and the bzip2 stream of inner.
Bytes MakePacked(uint16_t width, uint16_t height, const Bytes& inner, int64_t declaredSize = -1);

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() { Log_SetSink(Capture, this); }
    ~LogCapture() { Log_SetSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // True when a line equal to text was written.
    bool Has(const std::string& text) const {
        for (const auto& line : lines) {
            if (line == text) return true;
        }
        return false;
    }

    std::vector<std::string> lines;

private:
    static void Capture(LogLevel level, const char* area, const char* text, void* user) {
        if (level != LogLevel::Debug) static_cast<LogCapture*>(user)->lines.push_back(text);
    }
};

// Frees a decoded block when it goes out of scope.
struct BlockGuard {
    void* block;
    ~BlockGuard() { MemoryManager_Free(block); }
};

}  // namespace image_test
