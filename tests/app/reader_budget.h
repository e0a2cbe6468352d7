// The chunk kinds of the reader-cost tests: for each, a maker of an honest
// file of n entries and, where an entry can cost more than its own bytes, a
// maker of a crafted one of about n words whose entries all share one big
// record. The files are read by the runner's own chunk loaders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runner/app/game_load.h"

namespace reader_budget {

// A chunk that is the whole file: its fields at the start, offsets counting
// from the start of the file, records and texts appended after.
class Bytes {
public:
    uint32_t Size() const { return uint32_t(bytes_.size()); }
    uint32_t U32(uint32_t value) {
        const uint32_t at = Size();
        for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(value >> (8 * i)));
        return at;
    }
    void Set(uint32_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes_[at + uint32_t(i)] = uint8_t(value >> (8 * i));
    }
    uint32_t Zeros(uint32_t count) {
        const uint32_t at = Size();
        bytes_.resize(bytes_.size() + count, 0);
        return at;
    }
    uint32_t Text(const std::string& text) {
        const uint32_t at = Size();
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
        return at;
    }
    // Room for count offsets; the first one's place.
    uint32_t Table(uint32_t count) { return Zeros(4 * count); }
    const std::vector<uint8_t>& Data() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

using Maker = std::function<std::vector<uint8_t>(uint32_t n)>;

struct Kind {
    const char* tag;
    Maker honest;
    Maker crafted;  // null: no entry can cost more than the bytes it takes
    // Heap bytes a crafted file may take per byte of it before the refusal:
    // what its entries' records cost (an object type takes about a kilobyte
    // with its tables for the 48 bytes of its entry).
    int64_t bytesPerByte = 64;
    // A chunk of the same file read first, outside the measure (the sounds
    // the images of AUDO belong to).
    const char* before = nullptr;
    // The entries of the smaller file of the growth test (0: its default).
    uint32_t growthEntries = 0;
    // The reader when it is not the chunk walk's (the string table, read by
    // the pre-scan).
    ChunkLoader reader = nullptr;
    // A kind whose bytes the runner does not read (skipped, or its reader
    // still a stand-in): its case is filler, and the chunk table must agree.
    bool readsNothing = false;
    // What the start-up does before the reader runs, done before the measure
    // (the pre-scan keeping the CODE chunk, the built-ins registered); the
    // kept byte code is forgotten after the read.
    void (*prepare)(const uint8_t* chunk, uint32_t size) = nullptr;
};

// The kinds written by the data builder: FONT, SHDR, SOND, AUDO, AGRP, TMLN,
// TPAG, TXTR, EMBI, SPRT, ROOM, ACRV and SEQN.
std::vector<Kind> BuiltKinds();
// The kinds of the rest of the chunk table, each with only the worst shape
// its format allows (as the crafted maker): the header, the string table,
// script, option, language, tag, path, feature and word lists, the extension
// packages, and the kinds the runner does not read.
std::vector<Kind> MoreKinds();

}  // namespace reader_budget
