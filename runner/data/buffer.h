// Byte buffers: a block of raw bytes with a read/write position, typed
// little-endian access with alignment, and the byte-stream operations that
// the file handles, saved games, networking and recording code share.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// How a buffer behaves at the end of its data; fixed at creation.
enum BufferKind : uint32_t {
    buffer_fixed = 0,    // writes that do not fit fail, reads past the end fail
    buffer_grow = 1,     // writes that do not fit enlarge the buffer
    buffer_wrap = 2,     // the position wraps to 0 at the end
    buffer_fast = 3,     // fixed size, byte access only (Buffer_Fast)
    buffer_vbuffer = 4,  // behaves as buffer_fixed
};

// The data types that scripts pass to the typed operations.
enum BufferDataType : int32_t {
    buffer_u8 = 1,
    buffer_s8 = 2,
    buffer_u16 = 3,
    buffer_s16 = 4,
    buffer_u32 = 5,
    buffer_s32 = 6,
    buffer_f16 = 7,
    buffer_f32 = 8,
    buffer_f64 = 9,
    buffer_bool = 10,
    buffer_string = 11,  // UTF-8 bytes and a terminating NUL
    buffer_u64 = 12,
    buffer_text = 13,    // UTF-8 bytes without terminator
};

// Result codes of Write, WriteArray and Read.
constexpr int32_t BUFFER_OK = 0;
constexpr int32_t BUFFER_ERROR = -1;         // bad type, null text, growth limit, read outside
constexpr int32_t BUFFER_NO_ROOM = -2;       // fixed, vbuffer and fast buffers
constexpr int32_t BUFFER_WRONG_TYPE = -4;    // not buffer_u8 for a fast buffer or WriteArray
// The out value of a Read outside the buffer.
constexpr double BUFFER_READ_OUTSIDE = -3.0;
// No buffer grows past this many bytes.
constexpr uint32_t BUFFER_MAX_SIZE = 0x7FFFFFFF;
// The largest alignment; requests are rounded up to a power of two.
constexpr uint32_t BUFFER_MAX_ALIGNMENT = 1024;

// A block of bytes with a position. Used by one thread at a time; the owner
// (the buffer table or a runner component) deletes it.
class IBuffer {
public:
    // An empty grow buffer (alignment 1) for Load and Base64Decode to size.
    IBuffer();
    // A zero-filled buffer of size bytes; empty when the allocation fails.
    IBuffer(int32_t size, uint32_t kind, int32_t alignment);
    // A buffer over an existing block (not re-aligned); owns it when told to.
    IBuffer(void* memory, int32_t size, uint32_t kind, int32_t alignment, bool owns);
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Releases the block when the buffer owns it.
    virtual ~IBuffer();
    // Writes a value as the data type at the position; a result code.
    virtual int32_t Write(int32_t type, const RValue* value);
    // Copies count bytes at the position (buffer_u8 only); a result code.
    virtual int32_t WriteArray(int32_t type, const uint8_t* source, int32_t count);
    // Reads a value of the data type at the position into out; a result code.
    virtual int32_t Read(int32_t type, RValue* out);
    // Moves the position from base 0 (start), 1 (here) or 2 (back from the
    // end); gives the new position.
    virtual int32_t Seek(int32_t base, int32_t offset);
    // Reads at an offset without moving the position; out is left alone when
    // nothing can be read.
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    // Writes at an offset without moving the position; nothing when it does not fit.
    virtual void Poke(int32_t offset, int32_t type, const RValue* value);
    // Writes a range of the used bytes as a whole file in the save area;
    // false when the name is refused or the file cannot be written.
    virtual bool Save(const char* fileName, int32_t offset, int32_t size);
    // Copies a file (save area first, then program folder) into the buffer;
    // false for a URL or a missing file.
    virtual bool Load(const char* fileName, int32_t sourceOffset, int32_t sourceSize, int32_t destinationOffset);
    // out becomes the base64 text of the used range (the empty text when
    // the used size is 0).
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    // Decodes the text and copies size bytes of it (-1: all) to the
    // destination offset, a grow buffer growing to fit; true when the text
    // decoded to at least one byte.
    virtual bool Base64Decode(const char* text, int32_t destinationOffset, int32_t size);
    // out becomes the lowercase hexadecimal digest, or for CRC32 a real
    // holding the CRC-32 register, of the whole range, read on at offset 0
    // past the end. A buffer of size 0 leaves out untouched.
    virtual void MD5(RValue* out, int32_t offset, int32_t size);
    virtual void SHA1(RValue* out, int32_t offset, int32_t size);
    virtual void CRC32(RValue* out, int32_t offset, int32_t size);
    // Changes the size, keeping the leading bytes and zero-filling the rest.
    virtual void Resize(int32_t newSize);
    // Copies bytes of this buffer into another (neither position moves):
    // with usedRange only from the used bytes; a grow destination grows to
    // fit, a wrap destination takes them across its end, others clip.
    virtual void CopyTo(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset,
                        bool usedRange);
    // Fills size bytes (-1: to the end) from the offset with a value of a data
    // type, each element followed by padding to the stride (or, with a stride
    // of 0 or less, to the alignment); zeroPadding writes the padding as zeros.
    virtual void Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride,
                      bool zeroPadding);
    // Appends a surface's pixel rows at the position (through the surface
    // hooks); a row that does not fit ends the transfer.
    virtual void GetSurface(int32_t surfaceId);
    // The same with its depth as 4-byte floats; false without a depth
    // texture or when nothing was read back.
    virtual bool GetSurfaceDepth(int32_t surfaceId);
    // Uploads the surface's pixels from the offset: 0 when uploaded, the
    // byte count needed when the buffer is too small, -1 when there is no
    // such surface or texture, or the offset is negative.
    virtual int32_t SetSurface(int32_t surfaceId, int32_t offset);
    // The same for its depth; true when written.
    virtual bool SetSurfaceDepth(int32_t surfaceId, int32_t offset);
    // zlib compression of the used range at the default level: a new tracked
    // block and its byte count, or null (also for an empty range).
    virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outCount);
    // Inflates the used bytes as one zlib stream: a new tracked block and its
    // byte count, or null with the failure on the console.
    virtual uint8_t* Decompress(int32_t* outCount);

    // Copies elementSize * count bytes at the position without alignment;
    // gives the bytes written.
    int32_t WriteRaw(const void* source, int32_t elementSize, int32_t count);
    // Copies up to elementSize * count bytes from the position; gives the bytes read.
    int32_t ReadRaw(void* destination, int32_t elementSize, int32_t count);
    // Writes text as buffer_string; Write's result code.
    int32_t WriteString(const char* text);
    // Reads a buffer_string as a tracked copy (MemoryManager_Free), or null.
    char* ReadString();

    uint8_t* rawBlock;        // the allocation (null for an empty buffer)
    uint32_t allocatedSize;   // size plus alignment
    uint8_t* data;            // first data byte: rawBlock rounded up to the alignment
    uint32_t size;            // usable bytes
    uint32_t alignment;       // a power of two, 1 to 1024
    uint32_t kind;            // BufferKind
    uint32_t position;        // may lie beyond the size
    uint32_t usedSize;        // high-water mark of stored bytes, at most size
    uint32_t alignmentPhase;  // wrap buffers: bytes wrapped so far, modulo the alignment
    RValue scratch;           // value slot of WriteString, ReadString and serialisers; undefined between uses
    bool ownsMemory;          // the block is freed with the buffer
    int32_t inUseCount;       // pending asynchronous operations; deletion waits for 0

protected:
    // True for a wrap buffer with data; a wrap buffer of size 0 acts as fixed.
    bool Wraps() const { return kind == buffer_wrap && size > 0; }
    // Rounds the position up to the alignment in the unwrapped stream.
    void AlignPosition();
    // Brings the position below the size, advancing the phase.
    void WrapPosition();
    // Raises the used size to end, clamped to the size.
    void RaiseUsedSize(uint64_t end);
    // Grows a grow buffer by doubling until it holds end bytes; false when
    // that would pass BUFFER_MAX_SIZE or the allocation fails.
    bool GrowToHold(uint64_t end);
    // Stores bytes at the position: across the end for wrap buffers (phase
    // advanced), else in place; advances the position and the used size.
    void StoreAtPosition(const uint8_t* bytes, uint32_t count);
    // Takes count bytes from the position the same way.
    void TakeFromPosition(uint8_t* bytes, uint32_t count);
    // The used range of an offset and size (Base64Encode, Compress); false
    // when it holds no byte.
    bool UsedRange(int32_t offset, int32_t size, uint32_t* start, uint32_t* count) const;
    // The whole range of the digests: the start within the buffer and the
    // count, which on a wrap buffer may run past the end (read on at 0);
    // false for a buffer of size 0.
    bool WholeRange(int32_t offset, int32_t size, uint32_t* start, uint32_t* count) const;
};

// The standard buffer: kinds fixed, grow, wrap and vbuffer.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
    // Same release as IBuffer.
    ~Buffer_Standard() override;
};

// Byte-at-a-time buffer of fixed size: no alignment, wrap or growth, and
// only buffer_u8 is accepted by the typed operations.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    // Same release as IBuffer.
    ~Buffer_Fast() override;
    // buffer_u8 only (else -4); -2 at the end.
    int32_t Write(int32_t type, const RValue* value) override;
    // buffer_u8 only, read as a real (else -4); -2 at the end with out real 0.
    int32_t Read(int32_t type, RValue* out) override;
    // out becomes real 0, or the byte as a real when the offset is inside.
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    // Stores the low byte when the type is buffer_u8 and the offset inside.
    void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// Under "-wallpaper" freed buffers are zero-filled before their memory goes
// back, so nothing of them outlives the buffer. Start-up sets it.
void Buffer_SetZeroOnFree(bool zero);

// Copies bytes of a plain block into a buffer (the position is not moved);
// gives the destination offset after the last byte, or -1 when nothing could
// be written. A negative count copies the whole source.
int32_t Buffer_CopyFromMemory(IBuffer* buffer, const void* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t count, int32_t destinationOffset, bool allowGrowth, bool destinationWraps,
                              bool sourceWraps);
// The same copy between two plain blocks; gives the destination end offset or -1.
int32_t Buffer_CopyMemoryWrapped(void* destination, int32_t destinationLength, const void* source,
                                 int32_t sourceLength, int32_t sourceOffset, int32_t count,
                                 int32_t destinationOffset, bool destinationWraps, bool sourceWraps);
// Copies count elements of size bytes, source offset and destination offset
// stepping by their strides (buffer_copy_stride once its arguments are
// checked). A negative offset counts back from its buffer's end; a grow
// destination first grows to hold every element; an index past the end of a
// buffer that does not wrap ends the copy there. Empty buffers copy nothing.
void Buffer_CopyStride(IBuffer* source, int32_t sourceOffset, int32_t size, int32_t sourceStride, int32_t count,
                       IBuffer* destination, int32_t destinationOffset, int32_t destinationStride);
// The most bytes Decompress produces (BUFFER_MAX_SIZE); a stream that would
// inflate to more fails as a corrupt one does. Tests lower it; answers the
// previous limit.
uint32_t Buffer_SetInflateLimit(uint32_t bytes);
// Fixed byte size of a data type; 0 for buffer_string, buffer_text and unknown types.
int32_t Buffer_DataTypeSize(int32_t type);
// IEEE 754 half-precision bits of a real (through single precision).
uint16_t Float16_FromDouble(double value);
// The exact single-precision value of half-precision bits.
float Float16_ToFloat(uint16_t bits);
