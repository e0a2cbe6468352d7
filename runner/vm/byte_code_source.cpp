// The kept CODE chunk and the binding of code entries to their byte code.
#include "runner/vm/byte_code_source.h"

#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/vm_buffer.h"

namespace {

// Keeps one copy of a chunk description and turns its entries into checked views of the game data.
// ByteCode_SetSource stores the description, ByteCode_ReadEntry validates an entry and points into
// the file's memory, and ByteCode_Bind passes the result to a code entry. A source must be set
// before code entries are built, or binding fails.
ByteCodeSource g_source;
bool g_kept = false;

// Assembles the word byte by byte, low byte first, so p needs no alignment: 01 02 00 00 gives 513.
uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The text at a file offset, when it lies in the file and ends before its end.
bool TextAt(const ByteCodeSource& source, uint32_t offset, const char** out) {
    // Offset 0 means no name, which is a success with a null text, so callers must accept a null
    // name.
    if (offset == 0) {
        *out = nullptr;
        return true;
    }
    // Constant time: a text starting below the file's last zero byte ends there at the latest.
    if (offset >= source.textEnd || offset >= source.fileSize) return false;
    *out = reinterpret_cast<const char*>(source.file + offset);
    return true;
}

}  // namespace

bool ByteCode_ReadEntry(const ByteCodeSource& source, uint32_t index, ByteCodeEntry* out, const char** error) {
    // The 64-bit sum can't wrap for a large index. Index 0 needs a chunk of at least 8 bytes: the
    // count and one offset.
    if (index >= source.count || 4 + 4 * uint64_t(index) + 4 > source.chunkSize) {
        *error = "code index outside the chunk";
        return false;
    }
    const uint64_t chunkStart = uint64_t(source.chunk - source.file);
    const uint64_t chunkEnd = chunkStart + source.chunkSize;
    const uint32_t head = Word(source.chunk + 4 + 4 * uint64_t(index));
    const uint32_t headBytes = source.version >= 15 ? 20 : 8;
    // Table offsets count from the start of the file, not the chunk, so both bounds are file
    // positions.
    if (head < chunkStart || uint64_t(head) + headBytes > chunkEnd) {
        *error = "entry offset outside the chunk";
        return false;
    }
    const uint8_t* p = source.file + head;
    ByteCodeEntry entry;
    entry.headOffset = head;
    if (!TextAt(source, Word(p), &entry.name)) {
        *error = "entry name outside the file";
        return false;
    }
    entry.length = Word(p + 4);
    uint64_t start = uint64_t(head) + 8;
    if (source.version >= 15) {
        // A shape of 0x20030002 gives 2 locals, 3 arguments and flags 1.
        const uint32_t shape = Word(p + 8);
        entry.localsCount = int32_t(shape & 0xFFFF);
        entry.argumentCount = int32_t((shape >> 16) & 0x1FFF);
        entry.flags = (shape >> 29) & 0x7;
        // The distance is signed and counts from its own field: with head 1000 and -200, the bytes
        // start at 812. A negative sum becomes a huge unsigned value, which the range check below
        // rejects.
        start = uint64_t(int64_t(head) + 12 + int32_t(Word(p + 12)));
        entry.entryOffset = Word(p + 16);
        entry.shared = entry.entryOffset != 0;
    }
    // Testing start against chunkEnd first keeps the subtraction from wrapping.
    if (start < chunkStart || start > chunkEnd || entry.length > chunkEnd - start) {
        *error = "byte code outside the chunk";
        return false;
    }
    // The length limit lets ByteCode_Bind narrow it to int32.
    if (entry.length > 0x7FFFFFFFu || (entry.length > 0 && entry.entryOffset >= entry.length)) {
        *error = "entry offset past its byte code";
        return false;
    }
    entry.bytes = source.file + start;
    *out = entry;
    return true;
}

void ByteCode_SetSource(const ByteCodeSource* source) {
    // Only the description is copied; the memory it points to must stay valid while it is kept.
    g_kept = source != nullptr;
    g_source = source ? *source : ByteCodeSource{};
}

const ByteCodeSource* ByteCode_Source() { return g_kept ? &g_source : nullptr; }

bool ByteCode_Bind(CCode* code) {
    const ByteCodeSource* source = ByteCode_Source();
    if (!source || code->codeIndex < 0 || uint32_t(code->codeIndex) >= source->count) return false;
    ByteCodeEntry entry;
    const char* error = nullptr;
    // Nothing in code has been written yet, so a bad entry leaves it unchanged.
    if (!ByteCode_ReadEntry(*source, uint32_t(code->codeIndex), &entry, &error)) return false;
    code->byteCode = new VMBuffer(entry.bytes, int32_t(entry.length));
    code->name = entry.name;
    code->entryOffset = int32_t(entry.entryOffset);
    code->localsCount = entry.localsCount;
    code->argumentCount = entry.argumentCount;
    code->codeFlags = entry.flags;
    // Both stay in the side file's memory, which outlives the code entries.
    int32_t lineBytes = 0;
    const uint8_t* lines = source->lineTableAt ? source->lineTableAt(code->codeIndex, &lineBytes) : nullptr;
    if (lines) code->debugByteCode = new VMBuffer(lines, lineBytes, false);
    const char* text = source->sourceTextAt ? source->sourceTextAt(code->codeIndex) : nullptr;
    if (text) code->text = text;
    return true;
}
