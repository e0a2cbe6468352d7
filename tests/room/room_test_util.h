// Shared fixtures of the room tests: game-data files built with databuild
// and read through the ROOM chunk reader, and the offsets inside them that
// the corruption tests change.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runner/room/room.h"
#include "tools/databuild/databuild.h"

namespace roomtest {

using Bytes = std::vector<uint8_t>;

// An instance layer record of a room description holding the instances.
inline databuild::LayerRecord InstanceLayer(const char* name, int32_t id, int32_t depth, std::vector<int32_t> ids) {
    databuild::LayerRecord layer;
    layer.name = name;
    layer.id = id;
    layer.depth = depth;
    layer.instances = std::move(ids);
    return layer;
}

inline uint32_t Word(const Bytes& file, uint64_t at) {
    uint32_t v = 0;
    std::memcpy(&v, &file.at(at), 4);
    return v;
}

inline void SetWord(Bytes& file, uint64_t at, uint32_t value) { std::memcpy(&file.at(at), &value, 4); }

// File offset of the data of the chunk with this tag, or 0.
inline uint32_t ChunkData(const Bytes& file, const char* tag, uint32_t* size = nullptr) {
    for (uint64_t at = 8; at + 8 <= file.size();) {
        const uint32_t n = Word(file, at + 4);
        if (std::memcmp(&file[at], tag, 4) == 0) {
            if (size) *size = n;
            return uint32_t(at + 8);
        }
        at += 8 + uint64_t(n);
    }
    return 0;
}

inline Bytes Build(const std::vector<databuild::RoomDescription>& rooms, uint8_t version = 15) {
    databuild::Description d;
    d.header->version = version;
    d.rooms = rooms;
    return databuild::Build(d);
}

// Reads the ROOM chunk of a file into the room table. The rooms refer to the
// image they were read from, so a copy is kept until the next load.
inline bool Load(const Bytes& source, std::string* error = nullptr, uint8_t version = 15) {
    static Bytes image;
    image = source;
    const Bytes& file = image;
    uint32_t size = 0;
    const uint32_t at = ChunkData(file, "ROOM", &size);
    EXPECT_NE(at, 0u);
    std::string message;
    const bool ok = Room_LoadChunk(file.data() + at, size, file.data(), file.size(), version, &message);
    if (error) *error = message;
    return ok;
}

// File offset of room i's entry, and of layer k's record in it.
inline uint32_t EntryOf(const Bytes& file, uint32_t room) { return Word(file, ChunkData(file, "ROOM") + 4 + 4 * room); }
inline uint32_t LayerOf(const Bytes& file, uint32_t room, uint32_t k) {
    const uint32_t list = Word(file, EntryOf(file, room) + 0x5C);
    return Word(file, list + 4 + 4 * k);
}

}  // namespace roomtest
