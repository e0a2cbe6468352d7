// The byte stream behind the data-structure text forms: a little-endian
// growable byte array with its hex text, the value records of the
// containers' write and read operations, and the zlib inflation of a
// stream. Reads past the end give 0, null or short strings; every count and
// length read is bounded by the bytes left, so a hostile text never makes a
// reader allocate more than its data can fill. Any thread (no shared state).
#pragma once

#include <climits>
#include <cstdint>

#include "runner/core/load_budget.h"
#include "runner/core/rvalue.h"

// How ReadValue reads a record: the current format, the legacy layout the
// caller asks for, the oldest format and the middle format.
enum DsReadMode : int32_t {
    DS_READ_CURRENT = 0,
    DS_READ_LEGACY = 1,
    DS_READ_OLDEST = 2,
    DS_READ_MIDDLE = 3,
};

class ByteStream {
public:
    // An owning stream with size bytes cleared (0: no data yet).
    explicit ByteStream(int64_t size = 0);
    // A stream over someone else's bytes, which it never frees.
    ByteStream(const uint8_t* data, int64_t size);
    ~ByteStream() { Free(); }
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteDouble(double value);
    // Appends n bytes; answers n (0 for n <= 0, null bytes or failed growth).
    int32_t WriteBytes(const void* bytes, int32_t n);
    // Int32 length (0 for null), then the bytes without NUL.
    void WriteString(const char* text);

    // 0 and no advance when fewer than the width remain.
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    // A new NUL-terminated block (free with MemoryManager_Free) of the
    // length read, holding as many of its bytes as remain; null for length
    // 0 or below. byteLength receives the bytes copied when given.
    char* ReadString(int32_t* byteLength = nullptr);
    // Copies up to n bytes; answers the count.
    int32_t ReadBytes(void* destination, int32_t n);
    // Origin 0 from the start, 1 from the position, 2 from the size; answers the position.
    int64_t Seek(int64_t offset, int32_t origin);

    int64_t GetSize() const { return size_; }
    int64_t Position() const { return position_; }
    int64_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }
    const uint8_t* Data() const { return data_; }

    // Replaces the data by the decoded pairs of hex digits at the start of
    // the text (either case; the first pair that is not two digits ends it);
    // position 0. An empty or null text leaves the stream as it is.
    void FromHex(const char* text);
    // A new text (free with MemoryManager_Free) of the written bytes as
    // uppercase hex digits; null when nothing is written.
    char* ToHex() const;
    // Frees owned data; size and position become 0.
    void Free();
    // zlib inflation of the bytes from the position to the end, appended to
    // output; 0 at the stream's end, a zlib error code, or -1 when the
    // output passed maxOutput bytes or could not grow.
    int32_t InflateTo(ByteStream* output, int64_t maxOutput);

    // Holds an owning stream to at most bytes: a write past them writes
    // nothing and marks the stream overflowed.
    void SetWriteLimit(int64_t bytes) { writeLimit_ = bytes; }
    bool Overflowed() const { return overflowed_; }

private:
    bool Grow(int64_t need);

    int64_t writeLimit_ = INT64_MAX;
    bool overflowed_ = false;
    bool notOwner_ = false;
    int64_t size_ = 0;
    int64_t position_ = 0;
    uint8_t* data_ = nullptr;
};

// The value of a hex digit of either case, or -1.
int32_t ByteStream_HexDigit(char c);

// Nesting of arrays in a value record: deeper arrays read back as undefined.
constexpr int32_t DS_MAX_ARRAY_DEPTH = 64;

// The most bytes of records one container's text form holds (its hex text
// is twice as long, the longest text a repetition may make). Arrays that
// share one array again and again would otherwise write it once per path
// to it: a chain of forty [b, b] is 2^40 records.
constexpr int64_t DS_WRITE_MAX_BYTES = int64_t(1) << 27;

// Writes the value's record: int32 kind code (marks dropped), then its
// payload by kind. Kinds without a record print "Attempting to WriteValue
// for unsupported type %d\n" and write the kind alone. An array inside
// itself, or nested DS_MAX_ARRAY_DEPTH deep, is written as undefined. On an
// overflowed stream nothing more is written or walked.
void WriteValue(ByteStream* stream, const RValue* value);
// Reads one record into value (its old payload released first) by the mode.
// slots is the budget of the whole read, in value slots: every array the
// record holds, at any depth, takes its elements from it and is cut to what
// is left, so one read never makes more slots than its text can fill.
void ReadValue(RValue* value, ByteStream* stream, int32_t mode, LoadBudget* slots);

// The largest output ZDecompressStream produces.
constexpr int64_t kZDecompressLimit = int64_t{1} << 30;
// Inflates the zlib data of the input (an int32 length then that many bytes
// at the position; length 0: the whole input from byte 0) into a new stream
// at position 0, or null when inflation fails or passes kZDecompressLimit.
ByteStream* ZDecompressStream(ByteStream* input);

// The read mode of a container magic: the legacy flag wins, else the last
// digit (1 oldest, 2 middle, 3 current). Magics of another kind: -1.
int32_t Ds_ReadModeOf(int32_t magic, int32_t base, bool legacy);
