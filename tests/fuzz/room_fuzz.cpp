// Fuzz target for the ROOM chunk reader: the bytes are a game-data image
// (its ROOM chunk is found by walking the container, else the whole input is
// taken as the chunk); a room's sequence list goes to the sequence manager as
// at start-up; every room read is then copied as a running room would be,
// which decodes its tile maps, and its lists are walked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runner/room/camera.h"
#include "runner/room/room.h"
#include "runner/room/room_elements.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/vm/code.h"
#include "runner/vm/console.h"

namespace {

DummyConsole g_quiet;

uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

size_t Walk(const CRoom& room) {
    size_t sum = room.name.size() + room.sequences.size();
    for (const RoomLayer* layer = room.firstLayer; layer; layer = layer->next) {
        sum += layer->name ? std::strlen(layer->name) : 0;
        for (const LayerElement* e = layer->first; e; e = e->next) {
            sum += size_t(e->Kind());
            if (e->name) sum += std::strlen(e->name);
            if (e->Kind() == LAYER_ELEMENT_TEXT) {
                const char* text = static_cast<const LayerTextElement*>(e)->text;
                if (text) sum += std::strlen(text);
            } else if (e->Kind() == LAYER_ELEMENT_TILEMAP) {
                for (uint32_t cell : static_cast<const LayerTilemapElement*>(e)->cells) sum += cell & 1;
            }
        }
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_pOutputConsole = &g_quiet;
    g_pDebugConsole = &g_quiet;
    g_pStartupConsole = &g_quiet;
    static const bool connected = [] {
        RoomElementServices services{};
        services.addRoomSequences = SequenceManager::AddRoomSequences;
        Room_SetElementServices(&services);
        return true;
    }();
    (void)connected;
    if (size < 1) return 0;
    // The first byte is the format version; the rest is the image.
    const uint8_t version = data[0];
    const uint8_t* image = data + 1;
    const size_t imageSize = size - 1;
    const uint8_t* chunk = image;
    uint32_t chunkSize = uint32_t(imageSize > UINT32_MAX ? UINT32_MAX : imageSize);
    if (imageSize >= 8 && std::memcmp(image, "FORM", 4) == 0) {
        for (size_t at = 8; at + 8 <= imageSize;) {
            const uint32_t n = LE32(image + at + 4);
            if (n > imageSize - at - 8) break;
            if (std::memcmp(image + at, "ROOM", 4) == 0) {
                chunk = image + at + 8;
                chunkSize = n;
                break;
            }
            at += 8 + size_t(n);
        }
    }
    std::string error;
    volatile size_t sink = 0;
    if (Room_LoadChunk(chunk, chunkSize, image, imageSize, version, &error)) {
        for (int32_t i = 0; i < Room_Count(); ++i) {
            const CRoom* asset = Room_GetAsset(i);
            if (asset == nullptr) continue;
            CRoom running;
            running.CopyLayersFrom(*asset);
            sink = sink + Walk(*asset) + Walk(running);
        }
    } else {
        sink = sink + error.size();
    }
    Room_FreeAll();
    // The instances' creation code entries and the rooms' view cameras, so
    // that neither table grows from input to input (a run frees both around
    // its load).
    Code_FreeAll();
    Camera_Manager().FreeAll();
    return 0;
}
