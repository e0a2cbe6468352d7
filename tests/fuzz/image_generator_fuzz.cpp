// Fuzz target for the image generators: the input is the text of a
// generator file, read against a small palette, with one pixel map and one
// generator file it may name. Whatever is accepted must hold frames of the
// size it reports (an alias, none); a refusal must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_generate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<game::PaletteColour> palette = {
        {"ink", 0x0d, 0x0b, 0x14, 255}, {"gold", 0xff, 0xe2, 0x7a, 255}, {"white", 255, 255, 255, 255}};
    game::GenerateSources sources;
    sources.palette = &palette;
    sources.fontDir = GAME_FONT_DIR;
    sources.readFile = [](const std::string& file, std::string* text) {
        if (file == "sprites/p.px") {
            *text = "size 3 2\norigin 0 0\ni ink\nframe\nii.\n.ii\n";
            return true;
        }
        if (file == "sprites/g.gen") {
            *text = R"({"kind": "gradient", "size": [4, 2], "from": [0, 0], "to": [4, 0],
                        "stops": [{"at": 0, "colour": "ink"}, {"at": 1, "colour": "gold"}]})";
            return true;
        }
        return false;
    };
    const std::string text(reinterpret_cast<const char*>(data), size);
    game::GeneratedImage image;
    std::vector<std::string> errors;
    if (!game::GenerateImage(text, "fuzz.gen", "spr_a", std::vector<int32_t>{6, 6, 6, 6}, sources, &image,
                             &errors)) {
        if (errors.empty()) std::abort();
        return 0;
    }
    if (!image.aliasOf.empty()) return image.map.frames.empty() ? 0 : (std::abort(), 0);
    if (image.map.frames.empty() || image.map.frames.size() != image.map.frameLines.size()) std::abort();
    for (const databuild::Image& frame : image.map.frames) {
        if (frame.width != image.map.width || frame.height != image.map.height ||
            frame.rgba.size() != size_t(frame.width) * size_t(frame.height) * 4) {
            std::abort();
        }
    }
    return 0;
}
