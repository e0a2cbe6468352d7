// Shared by the drawing tests: makes a texture the fallback image, the way
// the game data names it (an embedded image whose name holds
// "fallbacktexture", over a 4 x 4 entry of the texture). The image list
// keeps pointers into its chunk, so each chunk made stays for the process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/embedded_images.h"

inline void InstallFallbackImage(int32_t textureId) {
    static std::vector<std::vector<uint8_t>> kept;
    std::vector<uint8_t>& file = kept.emplace_back(64, 0);
    const int16_t entry[11] = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(textureId)};
    std::memcpy(file.data() + 8, entry, sizeof entry);
    std::memcpy(file.data() + 32, "fallbacktexture", 16);
    const uint32_t chunk[4] = {1, 1, 32, 8};
    std::memcpy(file.data() + 48, chunk, sizeof chunk);
    std::string error;
    ASSERT_TRUE(EmbeddedImage_LoadChunk(file.data(), file.size(), file.data() + 48, 16, &error)) << error;
    EmbeddedImage_FindFallback();
}
