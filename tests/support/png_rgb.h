// Reads a PNG file (a frame dump, a saved screen) as RGB rows.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

// The pixels as RGB rows, top row first, with the size; empty when the file
// cannot be read.
inline std::vector<uint8_t> ReadPngRgb(const std::string& path, uint32_t* width = nullptr,
                                       uint32_t* height = nullptr) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (png_image_begin_read_from_file(&image, path.c_str())) {
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
        if (width != nullptr) *width = image.width;
        if (height != nullptr) *height = image.height;
    }
    png_image_free(&image);
    return rgb;
}
