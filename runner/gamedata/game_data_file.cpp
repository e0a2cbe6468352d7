// Bounds-checked reads of the game-data container and its chunks.
#include "runner/gamedata/game_data_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Wraps the loaded bytes in a view that checks offsets before they are followed and keeps the
// first error as text. A ChunkReader checks a field against its own chunk, then hands string
// offsets to the GameDataFile, because those count from the start of the file. Failures of readers
// and walks land in the file's one error buffer, so a caller can run several steps and ask Failed
// afterwards. ReadLE32 itself checks nothing: its callers must have proved that four bytes are
// there.
uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void ChunkTag_Text(uint32_t tag, char out[5]) {
    for (int i = 0; i < 4; ++i) {
        // The lowest byte is the first character: "GEN8" is held as 0x384E4547, and shift 0 gives
        // 0x47, "G".
        const char c = char((tag >> (8 * i)) & 0xFF);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        out[i] = plain ? c : '?';
    }
    out[4] = '\0';
}

GameDataFile::GameDataFile(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0), lastNul_(0) {
    // Every offset below the last zero byte has a terminator after it, which
    // makes each string check a single comparison.
    for (size_t i = size_; i > 0; --i) {
        // For the bytes "a", "b", 0, "c" the scan stops at i = 3, so offsets 0 to 2 pass the text
        // check and 3 fails.
        if (data_[i - 1] == 0) {
            lastNul_ = i;
            break;
        }
    }
}

bool GameDataFile::Text(uint32_t offset, const char** out, const char* what) {
    if (TextAt(offset, out)) return true;
    return Fail("%s: string offset 0x%X is outside the file or its text is not terminated (file size %zu)", what,
                offset, size_);
}

bool GameDataFile::TextAt(uint32_t offset, const char** out) const {
    *out = nullptr;
    // Offset 0 stands for "no string" and succeeds with null, so callers must test the pointer as
    // well as the result.
    if (offset == 0) return true;
    // A text whose offset lies below the last zero byte ends at or before it.
    if (offset >= lastNul_) return false;
    *out = reinterpret_cast<const char*>(data_ + offset);
    return true;
}

bool GameDataFile::Fail(const char* format, ...) {
    if (error_[0] != '\0') return false;
    va_list args;
    va_start(args, format);
    std::vsnprintf(error_, sizeof error_, format, args);
    va_end(args);
    // Failed looks at the first character only, so an empty message would make the failure
    // invisible.
    if (error_[0] == '\0') std::snprintf(error_, sizeof error_, "bad game data");
    return false;
}

ChunkReader::ChunkReader(GameDataFile& file, uint32_t tag, const uint8_t* chunk, uint32_t size)
    : file_(file), chunk_(chunk), size_(size) {
    ChunkTag_Text(tag, tag_);
}

bool ChunkReader::Field(uint32_t at, uint32_t width) {
    // Summed in 64 bits: at 0xFFFFFFFE a width of 4 would wrap to 2 in 32 bits and pass.
    if (uint64_t(at) + width <= size_) return true;
    return Fail("field of %u bytes at 0x%X runs past the chunk end (chunk size %u)", width, at, size_);
}

bool ChunkReader::U8(uint32_t at, uint8_t* out) {
    if (!Field(at, 1)) return false;
    *out = chunk_[at];
    return true;
}

bool ChunkReader::U32(uint32_t at, uint32_t* out) {
    if (!Field(at, 4)) return false;
    *out = ReadLE32(chunk_ + at);
    return true;
}

bool ChunkReader::S32(uint32_t at, int32_t* out) {
    uint32_t raw = 0;
    if (!U32(at, &raw)) return false;
    *out = int32_t(raw);
    return true;
}

bool ChunkReader::U64(uint32_t at, uint64_t* out) {
    if (!Field(at, 8)) return false;
    *out = uint64_t(ReadLE32(chunk_ + at)) | uint64_t(ReadLE32(chunk_ + at + 4)) << 32;
    return true;
}

bool ChunkReader::F32(uint32_t at, float* out) {
    uint32_t raw = 0;
    if (!U32(at, &raw)) return false;
    std::memcpy(out, &raw, sizeof raw);
    return true;
}

bool ChunkReader::Text(uint32_t at, const char** out) {
    *out = nullptr;
    uint32_t offset = 0;
    if (!U32(at, &offset)) return false;
    char what[48];
    std::snprintf(what, sizeof what, "%s chunk field 0x%X", tag_, at);
    return file_.Text(offset, out, what);
}

bool ChunkReader::Fits(uint32_t at, uint64_t count, uint32_t itemSize, const char* what) {
    // Testing at first keeps the subtraction from wrapping. The 64-bit product matters too:
    // 0x40000000 entries of 4 bytes would come to 0 in 32 bits.
    if (at <= size_ && count * itemSize <= uint64_t(size_ - at)) return true;
    return Fail("%s: %llu entries of %u bytes at 0x%X run past the chunk end (chunk size %u)", what,
                static_cast<unsigned long long>(count), itemSize, at, size_);
}

bool ChunkReader::Fail(const char* format, ...) {
    char text[900];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text goes in as an argument, not as the format, so a percent sign in it is not
    // interpreted again.
    return file_.Fail("%s chunk: %s", tag_, text);
}

bool ChunkWalk::Next(GameDataChunk* out) {
    // An error recorded by anyone ends the walk, so false alone does not tell the end of the file
    // from a failure.
    if (file_.Failed() || pos_ >= file_.Size()) return false;
    if (!file_.Contains(pos_, 8)) {
        return file_.Fail("chunk head at offset 0x%llX is cut off by the end of the file (file size %zu)",
                          static_cast<unsigned long long>(pos_), file_.Size());
    }
    const uint8_t* head = file_.Data() + pos_;
    const uint32_t tag = ReadLE32(head);
    const uint32_t size = ReadLE32(head + 4);
    if (!file_.Contains(pos_ + 8, size)) {
        char text[5];
        ChunkTag_Text(tag, text);
        return file_.Fail("%s chunk at offset 0x%llX: size %u runs past the end of the file (file size %zu)", text,
                          static_cast<unsigned long long>(pos_), size, file_.Size());
    }
    *out = GameDataChunk{tag, size, head + 8, uint32_t(pos_)};
    // An empty chunk still moves on by its 8-byte head, so the walk cannot stall. A chunk at 8
    // with size 12 puts the next head at 28.
    pos_ += 8 + uint64_t(size);
    return true;
}

bool GameData_CheckContainer(GameDataFile& file) {
    if (file.Size() < 8) {
        return file.Fail("the file holds %zu bytes, less than the 8-byte container head", file.Size());
    }
    const uint32_t sizeField = ReadLE32(file.Data() + 4);
    if (uint64_t(sizeField) + 8 != file.Size()) {
        return file.Fail("Error attempting to load wad file with unexpected size %zu szFORM %u", file.Size(),
                         sizeField);
    }
    ChunkWalk walk(file);
    GameDataChunk chunk;
    // The body is empty because Next does the checking; only the error state matters afterwards.
    while (walk.Next(&chunk)) {
    }
    return !file.Failed();
}
