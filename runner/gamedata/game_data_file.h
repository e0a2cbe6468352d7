// Bounds-checked access to the game-data container: the file as a whole
// (string offsets, records anywhere in the file), one chunk's fields, and the
// walk over the chunks. Every size and offset the file gives is checked
// against the end of the file; a bad one is recorded as the load's error.
#pragma once

#include <cstddef>
#include <cstdint>

// Chunk tags are compared as little-endian 32-bit words.
constexpr uint32_t ChunkTag(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// The whole loaded file as chunk readers see it, with the first error found.
class GameDataFile {
public:
    // A view of size bytes at data (null: an empty file); the bytes must
    // outlive the view.
    GameDataFile(const uint8_t* data, size_t size);

    // The bytes of the file and their count.
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    // True when the length bytes from offset lie inside the file.
    bool Contains(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }

    // The text at a string offset into out: null for offset 0. False, with the
    // error recorded, when the offset is outside the file or its text has no
    // terminator before the end. what names the field in the message.
    bool Text(uint32_t offset, const char** out, const char* what);
    // The same in constant time without recording an error, for readers that
    // name the failing entry themselves.
    bool TextAt(uint32_t offset, const char** out) const;

    // Offsets below this one hold a text that ends inside the file (the
    // offset after the last zero byte; 0 when the file has none).
    size_t TextEnd() const { return lastNul_; }
    // Records the first error (later ones are dropped) and returns false.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // True once an error was recorded; the first error, or the empty text.
    bool Failed() const { return error_[0] != '\0'; }
    const char* Error() const { return error_; }

    // Format version of the header (byte 1 of GEN8), 0 until a header is read.
    uint8_t version = 0;

private:
    const uint8_t* data_;
    size_t size_;
    size_t lastNul_;  // offset of the last zero byte + 1; 0 when the file has none
    char error_[1024] = {};
};

// Little-endian reads of one chunk's fields, offsets from the start of the
// chunk data. A field past the chunk's end fails with an error naming the chunk.
class ChunkReader {
public:
    // Reads the size bytes of chunk data at chunk, which lie inside file.
    ChunkReader(GameDataFile& file, uint32_t tag, const uint8_t* chunk, uint32_t size);

    // The chunk's size and data, and the file it lies in.
    uint32_t Size() const { return size_; }
    const uint8_t* Data() const { return chunk_; }
    GameDataFile& File() { return file_; }

    // The field at `at` into out; false (error recorded) past the chunk end.
    bool U8(uint32_t at, uint8_t* out);
    bool U32(uint32_t at, uint32_t* out);
    bool S32(uint32_t at, int32_t* out);
    bool U64(uint32_t at, uint64_t* out);
    bool F32(uint32_t at, float* out);
    // The string whose offset is the u32 at this field (null for offset 0).
    bool Text(uint32_t at, const char** out);
    // True when count items of itemSize bytes from at fit in the chunk;
    // otherwise fails naming what.
    bool Fits(uint32_t at, uint64_t count, uint32_t itemSize, const char* what);
    // Fails with "<tag> chunk: <text>".
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    bool Field(uint32_t at, uint32_t width);

    GameDataFile& file_;
    char tag_[5];
    const uint8_t* chunk_;
    uint32_t size_;
};

// One chunk of the container.
struct GameDataChunk {
    uint32_t tag;
    uint32_t size;
    const uint8_t* data;  // size bytes inside the file
    uint32_t offset;      // file offset of the chunk's tag
};

// Steps through the chunks after the 8-byte container head. Next fails, with
// the error recorded, when a chunk head or its data runs past the file end.
class ChunkWalk {
public:
    explicit ChunkWalk(GameDataFile& file) : file_(file) {}
    // The next chunk into out; false at the end of the file or on an error.
    bool Next(GameDataChunk* out);

private:
    GameDataFile& file_;
    uint64_t pos_ = 8;
};

// Checks the container: at least the 8-byte head, the size field equal to the
// file size - 8 and every chunk inside the file. False with the error recorded.
bool GameData_CheckContainer(GameDataFile& file);
// The tag as printable text (bytes outside ASCII letters and digits as "?").
void ChunkTag_Text(uint32_t tag, char out[5]);
// Little-endian u32 at p (no alignment needed).
uint32_t ReadLE32(const uint8_t* p);
