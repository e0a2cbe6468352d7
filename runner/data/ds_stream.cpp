// ByteStream, the value records of the text forms, and zlib inflation.
#include "runner/data/ds_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object_kinds.h"
#include "runner/core/owner_scope.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"

namespace {

void* ZAlloc(void*, uInt items, uInt size) {
    // The cast comes first so that the product is computed in size_t and not in zlib's 32-bit
    // uInt. Blocks from here go back through ZFree.
    return MemoryManager_Alloc(static_cast<size_t>(items) * size, __FILE__, __LINE__, false);
}
void ZFree(void*, void* block) { MemoryManager_Free(block); }

}  // namespace

// The terminating zero also gives -1, and that is what stops the scan in FromHex at the end of a
// text.
int32_t ByteStream_HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A size of 0 or less, or a failed allocation, leaves an empty stream that owns its storage and
// can still grow on the first write.
ByteStream::ByteStream(int64_t size) {
    if (size > 0) {
        data_ = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(size), __FILE__, __LINE__, true));
        if (data_ != nullptr) size_ = size;
    }
}

// Borrows the bytes: the caller keeps ownership and must keep them alive as long as the stream is
// used. notOwner_ stops Free from releasing them and Grow from reallocating them, but a write
// within the given size still changes the caller's bytes.
ByteStream::ByteStream(const uint8_t* data, int64_t size)
    : notOwner_(true), size_(data != nullptr && size > 0 ? size : 0), data_(const_cast<uint8_t*>(data)) {}

void ByteStream::Free() {
    if (!notOwner_ && data_ != nullptr) MemoryManager_Free(data_);
    data_ = nullptr;
    size_ = 0;
    position_ = 0;
}

// Makes room for need bytes at the current position. Only passing the write limit sets
// overflowed_; a failed allocation or a borrowed buffer that is too small just answers false.
bool ByteStream::Grow(int64_t need) {
    if (position_ + need > writeLimit_) {
        overflowed_ = true;
        return false;
    }
    if (position_ + need <= size_) return true;
    if (notOwner_) return false;
    // At least doubles the size, up to the limit: size 100, position 100 and need 4 give 200, or
    // 150 under a limit of 150. The test above has already made sure that the need itself fits the
    // limit.
    const int64_t size = std::min(std::max(position_ + need, size_ * 2), writeLimit_);
    void* grown = MemoryManager_Realloc(data_, static_cast<size_t>(size), __FILE__, __LINE__, false);
    if (grown == nullptr) return false;
    data_ = static_cast<uint8_t*>(grown);
    // Seek can put the position past the old end, so the new bytes are zeroed and a gap reads as
    // zeros. size_ is the allocated size and not the number of bytes written.
    std::memset(data_ + size_, 0, static_cast<size_t>(size - size_));
    size_ = size;
    return true;
}

int32_t ByteStream::WriteBytes(const void* bytes, int32_t n) {
    // A write is all or nothing: either all n bytes go in, or 0 is returned and the position
    // stays.
    if (n <= 0 || bytes == nullptr || !Grow(n)) return 0;
    std::memcpy(data_ + position_, bytes, static_cast<size_t>(n));
    position_ += n;
    return n;
}

// The runner runs on little-endian machines only: bytes are stored as they lie.
void ByteStream::WriteInt32(int32_t value) { WriteBytes(&value, 4); }
void ByteStream::WriteInt64(int64_t value) { WriteBytes(&value, 8); }
void ByteStream::WriteDouble(double value) { WriteBytes(&value, 8); }

void ByteStream::WriteString(const char* text) {
    const auto length = static_cast<int32_t>(text != nullptr ? std::strlen(text) : 0);
    // The length goes first and leaves out the terminator, which is not written. A null text
    // becomes a length of 0 with no bytes after it.
    WriteInt32(length);
    WriteBytes(text, length);
}

int32_t ByteStream::ReadInt32() {
    int32_t value = 0;
    // With too few bytes left the answer is 0 and the position does not move, so a caller cannot
    // tell this from a stored 0.
    if (Remaining() < 4) return 0;
    std::memcpy(&value, data_ + position_, 4);
    position_ += 4;
    return value;
}

int64_t ByteStream::ReadInt64() {
    int64_t value = 0;
    if (Remaining() < 8) return 0;
    std::memcpy(&value, data_ + position_, 8);
    position_ += 8;
    return value;
}

double ByteStream::ReadDouble() {
    double value = 0;
    if (Remaining() < 8) return 0;
    std::memcpy(&value, data_ + position_, 8);
    position_ += 8;
    return value;
}

char* ByteStream::ReadString(int32_t* byteLength) {
    if (byteLength != nullptr) *byteLength = 0;
    int32_t length = 0;
    if (Remaining() >= 4) {
        length = ReadInt32();
    } else {
        // With fewer than four bytes left, those there are become the low bytes of the length.
        // Bytes 05 00 give length 5 with nothing left to copy, so the caller gets an empty text
        // and a byteLength of 0, not null.
        uint32_t partial = 0;
        const int64_t left = Remaining();
        std::memcpy(&partial, data_ + position_, static_cast<size_t>(left));
        position_ += left;
        length = static_cast<int32_t>(partial);
    }
    if (length <= 0) return nullptr;
    // The block holds what the data can fill, never the length a text claims.
    const auto copied = static_cast<int32_t>(std::min<int64_t>(length, Remaining()));
    auto* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(copied) + 1, __FILE__, __LINE__, true));
    if (text == nullptr) return nullptr;
    if (copied > 0) std::memcpy(text, data_ + position_, static_cast<size_t>(copied));
    position_ += copied;
    // Reports the bytes actually copied, which can be fewer than the length the record names.
    if (byteLength != nullptr) *byteLength = copied;
    return text;
}

int32_t ByteStream::ReadBytes(void* destination, int32_t n) {
    // Unlike the fixed-size reads, this one takes what is left when fewer than n bytes remain.
    const auto count = static_cast<int32_t>(std::min<int64_t>(n, Remaining()));
    if (count <= 0 || destination == nullptr) return 0;
    std::memcpy(destination, data_ + position_, static_cast<size_t>(count));
    position_ += count;
    return count;
}

int64_t ByteStream::Seek(int64_t offset, int32_t origin) {
    switch (origin) {
        case 0: position_ = offset; break;
        case 1: position_ += offset; break;
        case 2: position_ = size_ + offset; break;
        default: break;
    }
    // A position before the start reads like one past the end.
    if (position_ < 0) position_ = size_;
    return position_;
}

void ByteStream::FromHex(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    // Counts whole pairs up to the first character that is not a hex digit. A lone last digit is
    // dropped, so "4A6" gives the single byte 4A, and the second test never reads past the
    // terminator because the first one fails there.
    size_t pairs = 0;
    while (ByteStream_HexDigit(text[pairs * 2]) >= 0 && ByteStream_HexDigit(text[pairs * 2 + 1]) >= 0) ++pairs;
    // Free must run while notOwner_ still has its old value, or a borrowed block would be
    // released. It also leaves the stream empty and at position 0 should the allocation below
    // fail.
    Free();
    notOwner_ = false;
    if (pairs > 0) {
        data_ = static_cast<uint8_t*>(MemoryManager_Alloc(pairs, __FILE__, __LINE__, false));
        if (data_ == nullptr) return;
        for (size_t i = 0; i < pairs; ++i) {
            data_[i] = static_cast<uint8_t>(ByteStream_HexDigit(text[i * 2]) << 4 | ByteStream_HexDigit(text[i * 2 + 1]));
        }
    }
    size_ = static_cast<int64_t>(pairs);
}

char* ByteStream::ToHex() const {
    if (position_ <= 0 || data_ == nullptr) return nullptr;
    static const char kDigits[] = "0123456789ABCDEF";
    // The text covers the bytes before the position and not the whole buffer, because Grow may
    // have allocated more than was written. Seeking back before this call therefore shortens the
    // text.
    const int64_t bytes = std::min(position_, size_);
    auto* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(bytes) * 2 + 1, __FILE__, __LINE__, false));
    if (text == nullptr) return nullptr;
    for (int64_t i = 0; i < bytes; ++i) {
        text[i * 2] = kDigits[data_[i] >> 4];
        text[i * 2 + 1] = kDigits[data_[i] & 15];
    }
    text[bytes * 2] = '\0';
    return text;
}

namespace {

// The arrays being written, outermost first: an array met again on this
// chain is a cycle.
struct WriteChain {
    const ValueArray* arrays[DS_MAX_ARRAY_DEPTH];
    int32_t depth = 0;

    // Only the first depth entries are set, so the search stops there. Arrays are compared by
    // address, and an array that merely appears twice side by side is not found, since it leaves
    // the chain once written.
    bool Holds(const ValueArray* record) const {
        return std::find(arrays, arrays + depth, record) != arrays + depth;
    }
};

void WriteRecord(ByteStream* stream, const RValue* value, WriteChain& chain) {
    // Past the stream's limit the walk ends at once, however many paths
    // lead on through shared arrays.
    if (stream->Overflowed()) return;
    uint32_t kind = RValue_Kind(value);
    // An array inside itself, or nested deeper than a reader takes, is
    // written as undefined: the text stays finite and reads back.
    if (kind == VALUE_ARRAY && value->arr != nullptr &&
        (chain.depth >= DS_MAX_ARRAY_DEPTH || chain.Holds(value->arr))) {
        kind = VALUE_UNDEFINED;
    }
    // Each record is a four-byte kind followed by a payload that depends on it: a real takes 12
    // bytes in all, an undefined only 4.
    stream->WriteInt32(static_cast<int32_t>(kind));
    switch (kind) {
        case VALUE_REAL:
        case VALUE_BOOL: stream->WriteDouble(value->real); break;
        case VALUE_STRING: {
            const char* text = value->str != nullptr ? value->str->text : nullptr;
            stream->WriteString(text);
            break;
        }
        case VALUE_ARRAY: {
            const ValueArray* record = value->arr;
            // A null array is written as a count of 0 and reads back as an empty array.
            const int32_t count = record != nullptr ? record->length : 0;
            stream->WriteInt32(count);
            if (count <= 0) break;
            // The depth test above keeps this index in bounds. The entry must be taken off again
            // after the elements, or a sibling using the same array would pass for a cycle.
            chain.arrays[chain.depth++] = record;
            for (int32_t i = 0; i < count; ++i) WriteRecord(stream, &record->items[i], chain);
            --chain.depth;
            break;
        }
        case VALUE_PTR:
        case VALUE_INT64:
        case VALUE_REF: stream->WriteInt64(value->v64); break;
        case VALUE_UNDEFINED: break;
        case VALUE_INT32: stream->WriteInt32(value->v32); break;
        // The kind is already in the stream without a payload. ReadRecord takes none for an
        // unknown kind either, so the records after it stay aligned.
        default: Core_OutputPrintf("Attempting to WriteValue for unsupported type %d\n", value->kind); break;
    }
}

}  // namespace

void WriteValue(ByteStream* stream, const RValue* value) {
    WriteChain chain;
    WriteRecord(stream, value, chain);
}

namespace {

void ReadRecord(RValue* value, ByteStream* stream, int32_t mode, int32_t depth, LoadBudget* slots);

// A string value of the record's text; a length of 0 (or none left) gives
// the empty string, or with nullWhenEmpty a string without text.
void ReadText(RValue* value, ByteStream* stream, bool nullWhenEmpty) {
    int32_t length = 0;
    char* text = stream->ReadString(&length);
    if (text == nullptr && nullWhenEmpty) {
        SharedString_InitLiteral(value, nullptr);
        return;
    }
    Value_SetString(value, text != nullptr ? text : "");
    if (text != nullptr) MemoryManager_Free(text);
}

// At most as many records as the bytes left can begin (four bytes each),
// and no more than the read's budget has slots for.
int32_t BoundedCount(ByteStream* stream, int32_t count, LoadBudget* slots) {
    if (count <= 0) return 0;
    // The count comes from the text and is cut before anything is allocated: a claimed 1000000
    // with 40 bytes left becomes at most 10. The budget is shared by the whole read, so nested
    // arrays draw on the same slots.
    const int64_t most = std::min<int64_t>(count, stream->Remaining() / 4);
    return static_cast<int32_t>(slots->TakeUpTo(static_cast<uint64_t>(most)));
}

// A new array value of count elements, each read by read(element).
template <typename ReadElement>
void ReadArrayOf(RValue* value, ByteStream* stream, int32_t count, LoadBudget* slots, ReadElement read) {
    count = BoundedCount(stream, count, slots);
    ValueArray* record = ValueArray_Create();
    value->arr = record;
    // The value is a complete empty array from here on, so returning early for a count of 0 or a
    // failed resize leaves something valid.
    value->kind = VALUE_ARRAY;
    if (count == 0 || !ValueArray_Resize(record, count)) return;
    OwnerScope owner(record->owner);
    for (int32_t i = 0; i < count; ++i) {
        RValue element;
        element.flags = 0;
        RValue_InitUndefined(&element);
        read(&element);
        // The fresh element moves in whole: the owner's write barrier runs.
        RValue_Assign(&record->items[i], &element);
        RValue_Free(&element);
    }
}

void ReadRecord(RValue* value, ByteStream* stream, int32_t mode, int32_t depth, LoadBudget* slots) {
    // A pointer read from a text never owns what it points at.
    value->flags = 0;
    // Sets a valid undefined value first, so that the early returns below can leave it as it is.
    value->v64 = 0;
    value->kind = VALUE_UNDEFINED;
    const auto kind = static_cast<uint32_t>(stream->ReadInt32());
    if (mode == DS_READ_LEGACY) {
        // Kind, real and string: the string when the kind says so, else the real.
        const double real = stream->ReadDouble();
        if (kind == VALUE_STRING) {
            ReadText(value, stream, false);
        } else {
            // The string field is there for other kinds too and has to be read past, or the next
            // record would start in the middle of this one.
            char* skipped = stream->ReadString();
            if (skipped != nullptr) MemoryManager_Free(skipped);
            RValue_InitReal(value, real);
        }
        return;
    }
    // This form knows just three kinds. Any other gives undefined with no payload read, and an
    // array goes on to the shared code below.
    if (mode == DS_READ_OLDEST) {
        switch (kind) {
            case VALUE_REAL: RValue_InitReal(value, stream->ReadDouble()); return;
            case VALUE_STRING: ReadText(value, stream, true); return;
            case VALUE_ARRAY: break;
            default: return;
        }
    }
    switch (kind) {
        case VALUE_REAL: RValue_InitReal(value, stream->ReadDouble()); return;
        case VALUE_BOOL: RValue_InitBool(value, stream->ReadDouble() != 0.0); return;
        case VALUE_STRING: ReadText(value, stream, false); return;
        case VALUE_PTR:
        case VALUE_INT64:
        case VALUE_REF:
            value->v64 = stream->ReadInt64();
            value->kind = kind;
            return;
        case VALUE_UNDEFINED: return;
        case VALUE_INT32: RValue_InitInt32(value, stream->ReadInt32()); return;
        case VALUE_ARRAY: break;
        default: Core_OutputPrintf("Attempting to ReadValue for unsupported type %d\n", static_cast<int32_t>(kind)); return;
    }
    // The limit is the writer's, so each array that WriteRecord nests can be read back.
    if (depth >= DS_MAX_ARRAY_DEPTH) {
        // Too deep to be a real container's value: the rest of the text is dropped.
        stream->Seek(0, 2);
        return;
    }
    const int32_t count = stream->ReadInt32();
    // A row has no kind of its own, just a length and then its records. Its elements are two
    // levels down because the row is itself an array inside the outer one.
    auto rows = [&](RValue* row) {
        const int32_t length = stream->ReadInt32();
        ReadArrayOf(row, stream, length, slots,
                    [&](RValue* element) { ReadRecord(element, stream, mode, depth + 2, slots); });
    };
    if (mode == DS_READ_CURRENT) {
        ReadArrayOf(value, stream, count, slots,
                    [&](RValue* element) { ReadRecord(element, stream, mode, depth + 1, slots); });
    } else if (mode == DS_READ_MIDDLE && count == 1) {
        const int32_t length = stream->ReadInt32();
        ReadArrayOf(value, stream, length, slots,
                    [&](RValue* element) { ReadRecord(element, stream, mode, depth + 1, slots); });
    } else {
        ReadArrayOf(value, stream, count, slots, rows);
    }
}

}  // namespace

void ReadValue(RValue* value, ByteStream* stream, int32_t mode, LoadBudget* slots) {
    // The old content is released, so value must hold a valid value on entry, not raw storage.
    // Bits outside the kind mask are dropped first.
    value->kind &= VALUE_KIND_MASK;
    RValue_Free(value);
    ReadRecord(value, stream, mode, 0, slots);
}

// Inflates from the current position into output. Gives 0 on success, a zlib error code for bad
// data or lack of memory, and -1 when output would pass maxOutput or cannot take the bytes.
int32_t ByteStream::InflateTo(ByteStream* output, int64_t maxOutput) {
    constexpr uInt kChunk = 16384;
    z_stream zs{};
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    if (inflateInit(&zs) != Z_OK) return Z_MEM_ERROR;
    uint8_t out[kChunk];
    int result = Z_OK;
    // This code stands when the input runs out before zlib reports the end of the stream, so
    // truncated data counts as an error.
    int32_t code = Z_DATA_ERROR;
    while (result != Z_STREAM_END) {
        const auto chunk = static_cast<uInt>(std::min<int64_t>(kChunk, Remaining()));
        if (chunk == 0) break;
        zs.next_in = data_ + position_;
        zs.avail_in = chunk;
        // Moves past the whole chunk handed to zlib, so after the stream's end the position can
        // lie beyond the last compressed byte.
        position_ += chunk;
        // A completely filled buffer may mean that more output is waiting for the same input, so
        // inflate is called again until it leaves room. A chunk that expands to 100 KB takes seven
        // rounds of 16 KB.
        do {
            zs.next_out = out;
            zs.avail_out = kChunk;
            result = inflate(&zs, Z_NO_FLUSH);
            if (result == Z_NEED_DICT) result = Z_DATA_ERROR;
            // Z_BUF_ERROR is left out on purpose: it only says that no progress was possible, as
            // when the previous round filled the buffer exactly. The loop then ends and the next
            // chunk is fed.
            if (result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) {
                inflateEnd(&zs);
                return result;
            }
            const auto produced = static_cast<int32_t>(kChunk - zs.avail_out);
            // Tested before the write, so output never grows past maxOutput. Bytes already in
            // output before this call count towards it.
            if (output->Position() + produced > maxOutput ||
                (produced > 0 && output->WriteBytes(out, produced) != produced)) {
                inflateEnd(&zs);
                return -1;
            }
        } while (zs.avail_out == 0 && result != Z_STREAM_END);
    }
    if (result == Z_STREAM_END) code = 0;
    inflateEnd(&zs);
    return code;
}

ByteStream* ZDecompressStream(ByteStream* input) {
    auto* output = new ByteStream();
    // A length prefix comes first. The stream returned at the end belongs to the caller; any
    // failure gives null.
    const int32_t length = input->ReadInt32();
    int32_t code = 0;
    Core_OutputPrintf("ZDecompressStream %d\n", length);
    if (length != 0) {
        // The prefix is cut to the bytes that are there. A negative one becomes 0 bytes, which
        // InflateTo answers with a data error.
        const int64_t bytes = std::min<int64_t>(length < 0 ? 0 : length, input->Remaining());
        ByteStream packed(input->Data() + input->Position(), bytes);
        input->Seek(bytes, 1);
        code = packed.InflateTo(output, kZDecompressLimit);
    } else {
        // A prefix of 0, which is also what ReadInt32 gives for fewer than four bytes, means that
        // the whole input is inflated from its first byte, prefix included.
        ByteStream whole(input->Data(), input->GetSize());
        input->Seek(0, 2);
        code = whole.InflateTo(output, kZDecompressLimit);
    }
    if (code != 0) {
        delete output;
        return nullptr;
    }
    Core_OutputPrintf("Done ZDecompressStream\n");
    // Writing left the position at the end, so it goes back to the start for the caller to read.
    output->Seek(0, 0);
    return output;
}

int32_t Ds_ReadModeOf(int32_t magic, int32_t base, bool legacy) {
    // The range is checked before legacy is looked at, so a foreign magic is refused either way.
    // With base 100, 102 gives the middle form, while 100 and 104 give -1.
    if (magic < base + 1 || magic > base + 3) return -1;
    if (legacy) return DS_READ_LEGACY;
    switch (magic - base) {
        case 1: return DS_READ_OLDEST;
        case 2: return DS_READ_MIDDLE;
        default: return DS_READ_CURRENT;
    }
}
