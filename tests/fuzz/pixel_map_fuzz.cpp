// Fuzz target for the pixel-map reader: the input is the text of a map,
// read against a small palette. Whatever is accepted must hold frames of
// the size it reports, each with one line number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_pixmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<game::PaletteColour> palette = {
        {"ink", 0x0d, 0x0b, 0x14, 255}, {"white", 255, 255, 255, 255}, {"clear", 0, 0, 0, 0}};
    const std::string text(reinterpret_cast<const char*>(data), size);
    game::PixelMap map;
    std::vector<std::string> errors;
    if (!game::ReadPixelMap(text, "fuzz.px", palette, &map, &errors)) {
        if (errors.empty()) std::abort();
        return 0;
    }
    if (map.frames.empty() || map.frames.size() != map.frameLines.size()) std::abort();
    for (const databuild::Image& frame : map.frames) {
        if (frame.width != map.width || frame.height != map.height ||
            frame.rgba.size() != size_t(frame.width) * size_t(frame.height) * 4) {
            std::abort();
        }
    }
    return 0;
}
