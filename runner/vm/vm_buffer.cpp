// Preparing byte code for dispatch, and the map that lets every buffer over
// the same bytes share one handler array and word index map.
#include "runner/vm/vm_buffer.h"

#include <cstring>

#include "runner/core/hash_map.h"
#include "runner/core/memory_manager.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_handlers.h"

namespace {

// The byte pointer → the tables shared by the buffers over it, the size they
// were built for and how many prepared buffers hold them. The tables are
// freed, and the entry removed, when the last of those buffers lets go,
// whichever buffer built them.
struct TableMapEntry {
    VMHandler* handlers = nullptr;
    int32_t* wordIndex = nullptr;
    int32_t size = 0;
    int32_t instructionCount = 0;
    int32_t users = 0;
    const uint8_t* key = nullptr;
    int32_t hash = 0;
};
struct TableMapTraits : HashMapRules {
    using Key = const uint8_t*;
    using Entry = TableMapEntry;
    static int32_t Hash(Key key) {
        const int32_t hash = int32_t((uint32_t(reinterpret_cast<uintptr_t>(key)) + 1u) & 0x7FFFFFFFu);
        // 0 marks a free cell, so the one address that hashes to it takes 1.
        return hash != 0 ? hash : 1;
    }
    static Key KeyOf(const Entry& entry) { return entry.key; }
    static bool Equal(Key a, Key b) { return a == b; }
};

HashMap<TableMapTraits> g_tableMap;

// The buffer at its offset is refused.
bool Malformed(const char* name, int32_t offset) {
    VM_Error(nullptr, "Malformed byte code in %s at offset %d", name, offset);
    return false;
}

// The handler that preparation chooses for an instruction.
VMHandler ChooseHandler(uint32_t word, const uint8_t* operand) {
    const uint32_t slot = VM_Slot(word);
    if (slot == VM_SLOT_POP && VM_Type1(word) == VM_TYPE_VARIABLE && VM_Type2(word) == VM_TYPE_VARIABLE &&
        VM_HasOperand(word) && VM_Immediate(word) == VM_KIND_LOCAL) {
        return DoPopLocalFast;
    }
    if (slot == VM_SLOT_CONV && ((word >> 16) & 0xFF) == 0x52 && ((word >> 8) & 0xF) == 0) {
        return DoConvIntToVarFast;
    }
    if (slot == VM_SLOT_CALL && VM_Type1(word) == VM_TYPE_INT32 && VM_HasOperand(word)) {
        const int32_t id = int32_t(operand[0] | operand[1] << 8 | operand[2] << 16 | uint32_t(operand[3]) << 24);
        if (id < 100000) return DoCallBuiltinFast;
        if (id <= 500000 && id != 499999) return DoCallScriptFast;
    }
    return VM_HandlerTable[slot];
}

bool IsBranchSlot(uint32_t slot) {
    return slot == VM_SLOT_B || slot == VM_SLOT_BT || slot == VM_SLOT_BF || slot == VM_SLOT_PUSHENV ||
           slot == VM_SLOT_POPENV;
}

uint32_t WordAt(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

VMBuffer::VMBuffer(const uint8_t* data, int32_t byteCount, bool ownsBytes)
    : size(byteCount < 0 ? 0 : byteCount), bytes(data), owned(ownsBytes) {}

VMBuffer::~VMBuffer() {
    ReleaseTables();
    if (owned) MemoryManager_Free(const_cast<uint8_t*>(bytes));
}

bool VMBuffer::Prepare(const char* name) {
    if (handlers) return true;
    if (TableMapEntry* shared = g_tableMap.Find(bytes)) {
        // Tables sized for other bytes cannot serve this buffer; it gets its own.
        if (shared->size == size) {
            handlers = shared->handlers;
            wordIndex = shared->wordIndex;
            instructionCount = shared->instructionCount;
            ++shared->users;
            return true;
        }
    }
    // Count the instructions, refusing one that runs past the end.
    int32_t count = 0;
    for (int32_t at = 0; at < size;) {
        if (size - at < 4) return Malformed(name, at);
        const int32_t length = VM_InstructionLength(WordAt(bytes + at));
        if (size - at < length) return Malformed(name, at);
        at += length;
        ++count;
    }
    auto* table = static_cast<VMHandler*>(
        MemoryManager_Alloc(size_t(count + 1) * sizeof(VMHandler), __FILE__, __LINE__, true));
    auto* map = static_cast<int32_t*>(
        MemoryManager_Alloc(size_t(size / 4 + 1) * sizeof(int32_t), __FILE__, __LINE__, false));
    if (!table || !map) {
        MemoryManager_Free(table);
        MemoryManager_Free(map);
        return false;
    }
    for (int32_t i = 0; i <= size / 4; ++i) map[i] = -1;
    int32_t n = 0;
    for (int32_t at = 0; at < size; ++n) {
        const uint32_t word = WordAt(bytes + at);
        map[at / 4] = n;
        table[n] = ChooseHandler(word, bytes + at + 4);
        at += VM_InstructionLength(word);
    }
    // Past the last instruction: where a branch to the end lands (the run
    // ends there before anything is dispatched).
    table[count] = VM_HandlerTable[VM_OP_EXIT & 0x1F];
    if (size % 4 == 0) map[size / 4] = count;
    // Branch targets come from the data: each must start an instruction or
    // be the end of the code, or the loop would index outside the tables.
    for (int32_t at = 0; at < size;) {
        const uint32_t word = WordAt(bytes + at);
        if (word < VM_BREAK_WORD_FIRST && IsBranchSlot(VM_Slot(word)) && !VM_IsWithEarlyExit(word)) {
            const int64_t target = int64_t(at) + 4 * int64_t(VM_BranchOffset(word));
            // A skipped with block goes on after its popenv.
            const int64_t after = VM_Slot(word) == VM_SLOT_PUSHENV ? target + 4 : target;
            if (target < 0 || target > size || target % 4 != 0 || map[target / 4] < 0 || after > size ||
                map[after / 4] < 0) {
                MemoryManager_Free(table);
                MemoryManager_Free(map);
                return Malformed(name, at);
            }
        }
        at += VM_InstructionLength(word);
    }
    handlers = table;
    wordIndex = map;
    instructionCount = count;
    if (!g_tableMap.Find(bytes)) {
        TableMapEntry entry;
        entry.handlers = table;
        entry.wordIndex = map;
        entry.size = size;
        entry.instructionCount = count;
        entry.users = 1;
        entry.key = bytes;
        g_tableMap.Insert(entry);
    } else {
        privateTables = true;
    }
    return true;
}

void VMBuffer::ReleaseTables() {
    if (!handlers) return;
    if (privateTables) {
        MemoryManager_Free(handlers);
        MemoryManager_Free(wordIndex);
    } else if (TableMapEntry* entry = g_tableMap.Find(bytes); entry && entry->handlers == handlers) {
        if (--entry->users == 0) {
            MemoryManager_Free(entry->handlers);
            MemoryManager_Free(entry->wordIndex);
            g_tableMap.RemoveEntry(entry);
        }
    }
    handlers = nullptr;
    wordIndex = nullptr;
    privateTables = false;
}

int32_t VMBufferTableMap_Count() {
    return g_tableMap.count;
}

int32_t VMBuffer_EntryHandler(VMBuffer* buffer, int32_t offset, const char* name) {
    if (!buffer || !buffer->Prepare(name)) return -1;
    if (offset < 0 || offset >= buffer->size || offset % 4 != 0 || buffer->wordIndex[offset / 4] < 0) {
        Malformed(name, offset);
        return -1;
    }
    return buffer->wordIndex[offset / 4];
}

bool VMBuffer_StartsInstruction(const VMBuffer* buffer, int64_t offset) {
    if (!buffer || !buffer->bytes || offset < 0 || offset % 4 != 0 || offset + 4 > buffer->size) return false;
    if (buffer->wordIndex) return buffer->wordIndex[offset / 4] >= 0;
    int64_t at = 0;
    while (at < offset) {
        uint32_t word;
        std::memcpy(&word, buffer->bytes + at, 4);
        at += VM_InstructionLength(word);
    }
    return at == offset;
}
