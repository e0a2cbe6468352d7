// Where code entries find their byte code: the CODE chunk the pre-scan kept
// (only while the native-build flag is clear), the layout of its entries, and
// the binding of a code entry to a buffer over its bytes. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct CCode;

// The kept CODE chunk: {u32 count, u32 entry file offset[count]}, inside the
// game data, and the format version that decides the entry layout.
struct ByteCodeSource {
    const uint8_t* file = nullptr;
    size_t fileSize = 0;
    // A text at an offset below this one ends inside the file.
    size_t textEnd = 0;
    const uint8_t* chunk = nullptr;  // chunk data
    uint32_t chunkSize = 0;
    uint32_t count = 0;
    uint8_t version = 0;
    // The string table entry (the text after its length word), null outside it.
    const char* (*stringAt)(int32_t index) = nullptr;
    // The debug side file's record for a code index: its line table (bytes
    // and size, null for none) and its source text (null for none).
    const uint8_t* (*lineTableAt)(int32_t codeIndex, int32_t* size) = nullptr;
    const char* (*sourceTextAt)(int32_t codeIndex) = nullptr;
};

// One entry of the CODE chunk. Format 15 and up: {name, u32 length, u32
// shape (bits 0-15 the local count, 16-28 the argument count, 29 the call
// builds an "Arguments" object, 30 its Locals object survives it, 31 it runs
// without one), s32 start of the bytes from the entry + 12, u32 entry offset
// (not 0: the bytes are another entry's, execution starts there)}. Older
// formats: {name, u32 length}, the bytes following.
struct ByteCodeEntry {
    const char* name = nullptr;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    uint32_t entryOffset = 0;
    int32_t localsCount = 0;
    int32_t argumentCount = 0;
    uint32_t flags = 0;  // the VM_CODE_FLAG_ bits
    bool shared = false;
    uint32_t headOffset = 0;  // file offset of the entry
};

// Reads entry index of a source, every offset and size checked against the
// chunk; false with the reason in error (a fixed text) when one is bad.
bool ByteCode_ReadEntry(const ByteCodeSource& source, uint32_t index, ByteCodeEntry* out, const char** error);

// Keeps a source (copied; null forgets it). The pre-scan keeps the CODE chunk
// while the native-build flag is clear; the game data's release forgets it.
void ByteCode_SetSource(const ByteCodeSource* source);
// The kept source, or null.
const ByteCodeSource* ByteCode_Source();

// Gives a code entry the byte code of its code index when a source is kept
// and holds the index: buffer, name, counts and flags, and from the debug
// side file its line table and source text when it has them. False (the entry left
// as it was) otherwise.
bool ByteCode_Bind(CCode* code);
