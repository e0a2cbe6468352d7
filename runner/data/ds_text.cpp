// The text forms of the six containers: each writes a magic, its sizes and
// one value record per held value into a byte stream and hands back the
// stream's hex text; each read checks the magic, picks the record layout
// and rebuilds the container from as much as the text holds.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_sequence.h"
#include "runner/data/ds_stream.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"

namespace {

constexpr int32_t kStackMagic = 100;
constexpr int32_t kQueueMagic = 200;
constexpr int32_t kListMagic = 300;
constexpr int32_t kMapMagic = 400;
constexpr int32_t kPriorityMagic = 500;
constexpr int32_t kGridMagic = 600;

// A value read from a stream, released at the end of its scope.
struct ReadSlot {
    RValue v{};
    ReadSlot() { RValue_InitUndefined(&v); }
    ~ReadSlot() { RValue_Free(&v); }
    ReadSlot(const ReadSlot&) = delete;
    ReadSlot& operator=(const ReadSlot&) = delete;
    RValue* Read(ByteStream& stream, int32_t mode, LoadBudget* slots) {
        ReadValue(&v, &stream, mode, slots);
        return &v;
    }
};

// The fewest bytes a record of the mode takes.
int64_t RecordBytes(int32_t mode) { return mode == DS_READ_LEGACY ? 16 : 4; }

// The slot budget of one read: the container's own slots and those of every
// array its values hold, at any depth, come out of it.
LoadBudget SlotBudget(const ByteStream& stream) { return LoadBudget(static_cast<uint64_t>(stream.Remaining()) / 4); }

// A count read from the text cut to the records the bytes left can begin and
// to the slots left in the read's budget.
int32_t Bounded(const ByteStream& stream, int32_t count, int32_t mode, LoadBudget* slots, int32_t perItem = 1) {
    if (count <= 0) return 0;
    const int64_t most = std::min<int64_t>(count, stream.Remaining() / (RecordBytes(mode) * perItem));
    return static_cast<int32_t>(slots->TakeUpTo(static_cast<uint64_t>(most) * perItem) / perItem);
}

// Opens a text: decoded, magic read, mode chosen (-1 for another kind).
int32_t Open(ByteStream& stream, const char* text, int32_t base, bool legacy) {
    stream.FromHex(text);
    return Ds_ReadModeOf(stream.ReadInt32(), base, legacy);
}

// A stream for a container's text, held to the most its records may take.
struct TextStream : ByteStream {
    TextStream() { SetWriteLimit(DS_WRITE_MAX_BYTES); }
};

char* Finish(const ByteStream& stream) { return stream.Overflowed() ? nullptr : stream.ToHex(); }

}  // namespace

char* CDS_List::WriteToString() const {
    TextStream stream;
    stream.WriteInt32(kListMagic + 3);
    stream.WriteInt32(count_);
    for (int32_t i = 0; i < count_; ++i) WriteValue(&stream, &items_[i]);
    return Finish(stream);
}

bool CDS_List::ReadFromString(const char* text, bool legacy) {
    ByteStream stream;
    const int32_t mode = Open(stream, text, kListMagic, legacy);
    if (mode < 0) return false;
    Clear();
    LoadBudget slots = SlotBudget(stream);
    const int32_t count = Bounded(stream, stream.ReadInt32(), mode, &slots);
    Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        ReadSlot slot;
        Add(slot.Read(stream, mode, &slots));
    }
    return true;
}

char* CDS_Stack::WriteToString() const {
    TextStream stream;
    stream.WriteInt32(kStackMagic + 3);
    stream.WriteInt32(count_);
    for (int32_t i = 0; i < count_; ++i) WriteValue(&stream, &items_[i]);
    return Finish(stream);
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
    ByteStream stream;
    const int32_t mode = Open(stream, text, kStackMagic, legacy);
    if (mode < 0) return false;
    Clear();
    LoadBudget slots = SlotBudget(stream);
    const int32_t count = Bounded(stream, stream.ReadInt32(), mode, &slots);
    Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        ReadSlot slot;
        Push(slot.Read(stream, mode, &slots));
    }
    return true;
}

char* CDS_Queue::WriteToString() const {
    TextStream stream;
    stream.WriteInt32(kQueueMagic + 3);
    stream.WriteInt32(tail_);
    stream.WriteInt32(head_);
    stream.WriteInt32(capacity_);
    for (int32_t i = 0; i < capacity_; ++i) WriteValue(&stream, &items_[i]);
    return Finish(stream);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
    ByteStream stream;
    const int32_t mode = Open(stream, text, kQueueMagic, legacy);
    if (mode < 0) return false;
    Clear();
    int32_t tail = stream.ReadInt32();
    int32_t head = stream.ReadInt32();
    LoadBudget budget = SlotBudget(stream);
    const int32_t slots = Bounded(stream, stream.ReadInt32(), mode, &budget);
    Reserve(slots);
    // Every slot is read, also those outside head..tail, so the indices can
    // be checked against what was stored.
    for (int32_t i = 0; i < slots; ++i) {
        ReadSlot slot;
        Enqueue(slot.Read(stream, mode, &budget));
    }
    if (tail < 0 || tail > slots) tail = slots;
    if (head < 0) head = 0;
    if (head > tail) head = tail;
    head_ = head;
    tail_ = tail;
    return true;
}

char* CDS_Priority::WriteToString() const {
    TextStream stream;
    stream.WriteInt32(kPriorityMagic + 3);
    stream.WriteInt32(count_);
    for (int32_t i = 0; i < count_; ++i) WriteValue(&stream, &priorities_[i]);
    for (int32_t i = 0; i < count_; ++i) WriteValue(&stream, &values_[i]);
    return Finish(stream);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
    ByteStream stream;
    const int32_t mode = Open(stream, text, kPriorityMagic, legacy);
    if (mode < 0) return false;
    Clear();
    LoadBudget slots = SlotBudget(stream);
    const int32_t count = Bounded(stream, stream.ReadInt32(), mode, &slots, 2);
    Reserve(count);
    std::vector<ReadSlot> priorities(static_cast<size_t>(count));
    for (ReadSlot& priority : priorities) priority.Read(stream, mode, &slots);
    for (ReadSlot& priority : priorities) {
        ReadSlot value;
        Add(value.Read(stream, mode, &slots), &priority.v);
    }
    return true;
}

char* CDS_Grid::WriteToString() const {
    TextStream stream;
    stream.WriteInt32(kGridMagic + 3);
    stream.WriteInt32(width_);
    stream.WriteInt32(height_);
    if (cells_ != nullptr) {
        for (int32_t x = 0; x < width_; ++x) {
            for (int32_t y = 0; y < height_; ++y) WriteValue(&stream, Cell(x, y));
        }
    }
    return Finish(stream);
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
    ByteStream stream;
    const int32_t mode = Open(stream, text, kGridMagic, legacy);
    if (mode < 0) return false;
    const int32_t w = stream.ReadInt32();
    const int32_t h = stream.ReadInt32();
    // Cells are allocated only for records the text can hold.
    if (w > 0 && h > 0 && static_cast<int64_t>(w) * h > stream.Remaining() / RecordBytes(mode)) return false;
    LoadBudget slots = SlotBudget(stream);
    if (w > 0 && h > 0) slots.TakeUpTo(static_cast<uint64_t>(w) * static_cast<uint64_t>(h));
    if (!SetSize(w, h)) return false;
    if (cells_ == nullptr) return true;
    for (int32_t x = 0; x < width_; ++x) {
        for (int32_t y = 0; y < height_; ++y) {
            ReadSlot slot;
            const RValue* value = slot.Read(stream, mode, &slots);
            EnsureProxy(value);
            Ds_StoreValue(Cell(x, y), value, proxy_);
        }
    }
    return true;
}

char* CDS_Map::WriteToString() const {
    TextStream stream;
    stream.WriteInt32(kMapMagic + 3);
    stream.WriteInt32(table_.count);
    ForEach([&stream](const DsMapPair& pair) {
        WriteValue(&stream, &pair.key);
        WriteValue(&stream, &pair.value);
    });
    return Finish(stream);
}

namespace {

bool EndsField(char c) { return c == '\0' || c == ':' || c == ','; }

// One colon-form field at text; answers the text after it.
const char* ReadColonField(const char* text, bool isString, RValue* out) {
    const char* end = text;
    while (!EndsField(*end)) ++end;
    if (isString) {
        std::string bytes;
        for (const char* p = text; p + 1 < end; p += 2) {
            const int high = ByteStream_HexDigit(p[0]);
            const int low = ByteStream_HexDigit(p[1]);
            if (high < 0 || low < 0) break;
            bytes.push_back(static_cast<char>(high << 4 | low));
        }
        Value_SetString(out, bytes.c_str());
    } else {
        // Most significant byte first; a short field is read as far as it goes.
        uint64_t bits = 0;
        int digits = 0;
        for (const char* p = text; p < end && digits < 16; ++p, ++digits) {
            const int nibble = ByteStream_HexDigit(*p);
            if (nibble < 0) break;
            bits = bits << 4 | static_cast<uint64_t>(nibble);
        }
        bits = digits == 0 ? 0 : bits << (4 * (16 - digits));
        double real = 0;
        std::memcpy(&real, &bits, sizeof real);
        RValue_AssignReal(out, real);
        out->kind = VALUE_REAL;
    }
    return end;
}

}  // namespace

bool CDS_Map::ReadFromString(const char* text) {
    Clear();
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
    if (text[1] == ':') {
        const char* p = text;
        while (*p != '\0') {
            const int flag = *p - '0';
            if (p[1] != ':') break;
            ReadSlot key, value;
            p = ReadColonField(p + 2, (flag & 1) != 0, &key.v);
            if (*p != ':') break;
            p = ReadColonField(p + 1, (flag & 2) != 0, &value.v);
            Append(DsMap_HashKey(&key.v), &key.v, &value.v);
            if (*p != ',') break;
            ++p;
        }
        return true;
    }
    ByteStream stream;
    const int32_t mode = Open(stream, text, kMapMagic, false);
    if (mode < 0) return false;
    LoadBudget slots = SlotBudget(stream);
    const int32_t count = Bounded(stream, stream.ReadInt32(), mode, &slots, 2);
    for (int32_t i = 0; i < count; ++i) {
        ReadSlot key, value;
        key.Read(stream, mode, &slots);
        Add(&key.v, value.Read(stream, mode, &slots));
    }
    return true;
}
