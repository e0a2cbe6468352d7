// Reading object types from the OBJT chunk of the game data. Every offset
// and count is checked against the file before it is used; a chunk that
// fails any check loads no object at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where the chunk lies: the whole file (offsets inside the chunk count from
// its start), the chunk's data and the data format version.
struct ObjectChunkSource {
    const uint8_t* file = nullptr;
    size_t fileSize = 0;
    const uint8_t* chunk = nullptr;  // inside file
    uint32_t chunkSize = 0;
    uint8_t version = 0;
};

// Reads every entry, links the parent tree and events, adds the internal
// object and sets the object count. False, with the reason in error and the
// object table left empty, when the chunk is malformed.
bool Object_LoadChunk(const ObjectChunkSource& source, std::string* error);
