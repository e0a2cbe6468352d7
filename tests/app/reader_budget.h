// The chunk kinds of the reader-cost tests: for each, a maker of an honest
// file of n entries and, where an entry can cost more than its own bytes, a
// maker of a crafted one of about n words whose entries all share one big
// record. The files are read by the runner's own chunk loaders.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace reader_budget {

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
};

// The kinds written by the data builder: FONT, SHDR, SOND, AUDO, AGRP, TMLN,
// TPAG, TXTR, EMBI, SPRT, ROOM and ACRV.
std::vector<Kind> BuiltKinds();

}  // namespace reader_budget
