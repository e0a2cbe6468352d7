// A byte-code buffer and its preparation for dispatch: one handler per
// instruction and a map from each 4-byte word to the instruction it starts,
// shared by every buffer over the same bytes. Main thread only.
#pragma once

#include <cstdint>

struct VMContext;

// An instruction handler: (word, stack pointer, operand, context) → new stack
// pointer. Handlers may change the context's pc and next handler index.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);

// The handlers by slot (opcode & 0x1F); slots 30 and 31 hold the same one.
extern const VMHandler VM_HandlerTable[32];

// The bytes of one code entry's byte code.
struct VMBuffer {
    // A buffer over size bytes at bytes; with owned set the destructor frees
    // the bytes (tracked memory), else they lie in the loaded game data.
    VMBuffer(const uint8_t* bytes, int32_t size, bool owned = false);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Builds or shares the handler array and word index map; a prepared
    // buffer returns at once. Byte code comes from the data file: a buffer
    // whose last instruction runs past its end, or whose branch, pushenv or
    // popenv target lies outside it or inside an operand, is refused through
    // VM_Error ("Malformed byte code in %s at offset %d", name naming it) and
    // stays unprepared. True once prepared.
    bool Prepare(const char* name = "<unknown>");
    // Lets go of the tables: private ones are freed at once, shared ones when
    // the last buffer holding them lets go (whichever was prepared first);
    // run by the destructor.
    void ReleaseTables();

    int32_t size;
    const uint8_t* bytes;
    VMHandler* handlers = nullptr;  // count + 1 entries
    int32_t* wordIndex = nullptr;   // size / 4 + 1 entries, -1 where no instruction starts
    int32_t instructionCount = 0;
    bool owned;
    // Tables of its own, not in the shared map: another buffer over the same
    // bytes but of another size holds the map's entry.
    bool privateTables = false;
};

// Prepares the buffer and answers the handler index of the instruction at
// offset; -1, after VM_Error, for a buffer refused or an offset that does not
// start an instruction.
int32_t VMBuffer_EntryHandler(VMBuffer* buffer, int32_t offset, const char* name);
// True when offset starts an instruction of the buffer's bytes (the word
// index map when prepared, else a walk of the instruction lengths).
bool VMBuffer_StartsInstruction(const VMBuffer* buffer, int64_t offset);
// Number of byte-pointer entries in the shared-table map (tests).
int32_t VMBufferTableMap_Count();
