// The buffer transforms through their built-ins: zlib compression and
// inflation (the failure lines, the inflate limit against a zlib bomb), base64
// both ways, the digests and CRC-32 with their range rules, fills, plain and
// strided copies, and the surface transfers over stand-in surface hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_surface.h"
#include "runner/data/buffer_table.h"
#include "tests/data/buffer_test_util.h"
#include "tests/data/builtin_args.h"

namespace {

using buffer_test::Bytes;
using ByteList = std::vector<uint8_t>;

// Filled by the hooks that SetUp installs and cleared there too, so each test sees its own raised
// errors and console text only.
std::vector<std::string> g_raised;
std::string g_console;

// A built-in's result, released with the test's scope.
struct Result {
    RValue v{};
    // Starting from undefined lets a test tell a built-in that wrote no result from one that did;
    // the digests of a size 0 buffer rely on it.
    Result() { RValue_InitUndefined(&v); }
    // The destructor releases the value, so a copy of the struct would release the same payload
    // twice.
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { RValue_Free(&v); }
    uint32_t Kind() const { return RValue_Kind(&v); }
    // -99 marks a result that is not a reference, which keeps it apart from -1, the index the
    // built-ins give when they make no buffer.
    int32_t Index() const { return Kind() == VALUE_REF ? RValue_RefIndex(&v) : -99; }
    std::string Text() const { return Kind() == VALUE_STRING && v.str->text ? v.str->text : "<not text>"; }
    double Real() const { return Kind() == VALUE_REAL ? v.real : -999.0; }
};

// Finds the built-in by name in the two row tables and calls it the way a script call would, with
// a count and an array of values. The result is an out parameter because FAIL() needs a function
// that returns void.
void Call(Result& result, const char* name, std::initializer_list<Arg> args) {
    std::vector<RValue> values;
    for (const Arg& a : args) values.push_back(a.v);
    for (auto rows : {Builtins_BufferRows(), Builtins_BufferTransformRows()}) {
        for (const BuiltinRow& row : rows) {
            if (std::strcmp(row.name, name) == 0) {
                row.function(result.v, nullptr, nullptr, static_cast<int>(values.size()), values.data());
                return;
            }
        }
    }
    // FAIL() leaves only this function, not the test that called it, so the test runs on with its
    // result unchanged.
    FAIL() << "no built-in " << name;
}

Arg Buf(int32_t index) { return Arg::Ref(REF_BUFFER, index); }

// A table buffer holding the bytes (used size = size).
int32_t Holding(const ByteList& bytes, uint32_t kind = buffer_fixed, int32_t alignment = 1) {
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), static_cast<int32_t>(kind), alignment);
    IBuffer* buffer = Buffer_FromIndex(index);
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(buffer->data, bytes.data(), bytes.size());
    // The memcpy goes around the buffer's own writing, so the used size has to be set by hand;
    // without it a size argument of -1 would cover nothing in buffer_compress or
    // buffer_base64_encode.
    buffer->usedSize = buffer->size;
    return index;
}

// Goes by the allocated size, not the used size, so the tests also see bytes a transform should
// have left alone. An index without a buffer gives an empty list.
ByteList Content(int32_t index) {
    const IBuffer* buffer = Buffer_FromIndex(index);
    return buffer ? Bytes(*buffer, 0, buffer->size) : ByteList{};
}

// Turns raised errors and console output into data the tests can compare. Buffer_FreeAll in
// TearDown drops the table's buffers, so the tests do not release the ones they create.
class BufferTransforms : public ::testing::Test {
protected:
    void SetUp() override {
        g_raised.clear();
        g_console.clear();
        Core_SetRaiseErrorHook([](const char* message) { g_raised.emplace_back(message); });
        Core_SetPrintHooks([](const char* text) { g_console += text; }, nullptr);
    }
    void TearDown() override {
        Core_SetRaiseErrorHook(nullptr);
        Core_SetPrintHooks(nullptr, nullptr);
        // Empty hooks take the place of the ones the surface test sets, which would otherwise stay
        // in force for the tests that run later.
        Buffer_SetSurfaceHooks(BufferSurfaceHooks{});
        Buffer_FreeAll();
    }
};

TEST_F(BufferTransforms, CompressedBuffersInflateBackWithTheSourceKindAndAlignment) {
    for (uint32_t kind : {buffer_fixed, buffer_grow, buffer_wrap, buffer_fast}) {
        SCOPED_TRACE(kind);
        const int32_t source = Holding(ByteList(1000, 0), kind, 8);
        Result packed;
        // buffer_decompress is later given nothing but the packed buffer, so the source's kind and
        // alignment have to travel with what this call makes.
        Call(packed, "buffer_compress", {Buf(source), 0, -1});
        ASSERT_GE(packed.Index(), 0);
        EXPECT_LT(Buffer_FromIndex(packed.Index())->size, 100u);
        Result unpacked;
        Call(unpacked, "buffer_decompress", {Buf(packed.Index())});
        ASSERT_GE(unpacked.Index(), 0);
        const IBuffer* out = Buffer_FromIndex(unpacked.Index());
        EXPECT_EQ(out->kind, kind);
        EXPECT_EQ(out->alignment, 8u);
        EXPECT_EQ(out->usedSize, 1000u);
        EXPECT_EQ(Content(unpacked.Index()), ByteList(1000, 0));
        // A fast buffer is a copy with its position at the end; the others start at 0.
        EXPECT_EQ(out->position, kind == buffer_fast ? 1000u : 0u);
    }
    // A part of the used range, and nothing at all from an empty one.
    const int32_t text = Holding({'a', 'b', 'c', 'd', 'e'}, buffer_grow);
    Result part;
    // Offset 1 and size 3 pick b, c and d out of the five letters.
    Call(part, "buffer_compress", {Buf(text), 1, 3});
    Result back;
    Call(back, "buffer_decompress", {Buf(part.Index())});
    EXPECT_EQ(Content(back.Index()), (ByteList{'b', 'c', 'd'}));
    const int32_t empty = Buffer_Create(16, buffer_grow, 1);
    Result none;
    // The buffer has 16 bytes allocated but none used, so there is nothing to pack: the result is
    // index -1 and no error is raised.
    Call(none, "buffer_compress", {Buf(empty), 0, -1});
    EXPECT_EQ(none.Index(), -1);
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(BufferTransforms, StreamsThatDoNotInflateLogAndGiveNoBuffer) {
    const std::string text = "this is not a zlib stream";
    const int32_t source = Holding(ByteList(text.begin(), text.end()));
    Result r;
    Call(r, "buffer_decompress", {Buf(source)});
    EXPECT_EQ(r.Index(), -1);
    // -3 is zlib's Z_DATA_ERROR. A zlib header read as a big-endian 16-bit number must be a
    // multiple of 31; "th" is 0x7468, or 29800, which leaves a remainder of 9.
    EXPECT_EQ(g_console, "inflate failed with error:-3 incorrect header check\n");

    // Cut short: zlib gives no message.
    Result packed;
    Call(packed, "buffer_compress", {Buf(source), 0, -1});
    IBuffer* cut = Buffer_FromIndex(packed.Index());
    // A zlib stream ends in a 4-byte checksum. Taking 3 bytes off the used size cuts into it, so
    // the data itself is whole but the stream never reaches its end, and zlib reports -5,
    // Z_BUF_ERROR.
    cut->usedSize -= 3;
    g_console.clear();
    Result truncated;
    Call(truncated, "buffer_decompress", {Buf(packed.Index())});
    EXPECT_EQ(truncated.Index(), -1);
    EXPECT_EQ(g_console, "inflate failed with error:-5 \n");

    // Slot 20 lies inside the table and holds no buffer.
    Call(r, "buffer_decompress", {Buf(20)});
    Call(r, "buffer_compress", {Buf(20), 0, -1});
    EXPECT_EQ(g_raised, (std::vector<std::string>{"Error in buffer_decompress(): Illegal Buffer Index",
                                                   "Error in buffer_compress(): Illegal Buffer Index"}));
}

TEST_F(BufferTransforms, AZlibBombStopsAtTheInflateLimit) {
    // 1 MiB of zeros packs into about a kilobyte; with the limit at 256 KiB
    // inflating it stops there instead of taking what the stream asks for.
    const int32_t zeros = Holding(ByteList(1 << 20, 0));
    Result packed;
    Call(packed, "buffer_compress", {Buf(zeros), 0, -1});
    ASSERT_GE(packed.Index(), 0);
    // The call hands back the limit it replaces. The limit outlives the test and TearDown does not
    // reset it, so nothing between here and the last line may return early, as a failed ASSERT
    // would.
    const uint32_t previous = Buffer_SetInflateLimit(256 * 1024);
    EXPECT_EQ(previous, BUFFER_MAX_SIZE);
    Result r;
    Call(r, "buffer_decompress", {Buf(packed.Index())});
    EXPECT_EQ(r.Index(), -1);
    // -4 is the number of zlib's Z_MEM_ERROR; the text after it names the buffer limit as the
    // cause.
    EXPECT_EQ(g_console, "inflate failed with error:-4 output larger than the buffer limit\n");
    // A stream that fits the limit exactly still inflates.
    Buffer_SetInflateLimit(1 << 20);
    Result fits;
    Call(fits, "buffer_decompress", {Buf(packed.Index())});
    // The output is 1048576 bytes, equal to the limit, so the limit itself is still allowed.
    EXPECT_EQ(Buffer_FromIndex(fits.Index())->size, 1u << 20);
    Buffer_SetInflateLimit(previous);
}

TEST_F(BufferTransforms, Base64EncodesTheUsedRangeAndDecodesIntoBuffers) {
    const int32_t two = Holding({1, 2});
    Result text;
    Call(text, "buffer_base64_encode", {Buf(two), 0, -1});
    // The bits 00000001 00000010 split into the six-bit groups 0, 16 and 8, the last filled up
    // with zeros, which are A, Q and I; one = pads the text to four characters.
    EXPECT_EQ(text.Text(), "AQI=");
    const int32_t empty = Buffer_Create(8, buffer_fixed, 1);
    Result none;
    // Eight bytes are allocated but none used, so -1 encodes to empty text and not to eight zero
    // bytes.
    Call(none, "buffer_base64_encode", {Buf(empty), 0, -1});
    EXPECT_EQ(none.Text(), "");

    Result decoded;
    Call(decoded, "buffer_base64_decode", {"aGVsbG8="});
    ASSERT_GE(decoded.Index(), 0);
    const IBuffer* hello = Buffer_FromIndex(decoded.Index());
    EXPECT_EQ(hello->kind, buffer_grow);
    EXPECT_EQ(Content(decoded.Index()), (ByteList{'h', 'e', 'l', 'l', 'o'}));
    Result nothing;
    // Padding alone decodes to no bytes, and then no buffer is made.
    Call(nothing, "buffer_base64_decode", {"="});
    EXPECT_EQ(nothing.Index(), -1);

    // Into a wrap buffer across its end, and into a grow buffer past its end.
    const int32_t wrap = Holding({0, 0, 0, 0}, buffer_wrap);
    Result unused;
    // "AQID" is the bytes 1, 2, 3. From offset 3 of a 4-byte wrap buffer the 1 lands at 3, the 2
    // at 0 and the 3 at 1, leaving offset 2 untouched.
    Call(unused, "buffer_base64_decode_ext", {Buf(wrap), "AQID", 3});
    EXPECT_EQ(Content(wrap), (ByteList{2, 3, 0, 1}));
    const int32_t grow = Holding({9}, buffer_grow);
    // Offset 2 lies past the single byte, so the buffer grows to 2 + 3 = 5 bytes and the gap at
    // offset 1 reads as zero.
    Call(unused, "buffer_base64_decode_ext", {Buf(grow), "AQID", 2});
    EXPECT_EQ(Content(grow), (ByteList{9, 0, 1, 2, 3}));
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(BufferTransforms, DigestsReadTheWholeRangeOnAcrossTheEnd) {
    const int32_t abc = Holding({'a', 'b', 'c'});
    // Size 0 gives the digest of an empty message. In a fixed buffer offset -5 with size 99 does
    // not wrap or fail: it comes out as the whole three bytes.
    const struct {
        const char* name;
        Arg offset;
        Arg size;
        std::string text;
    } cases[] = {
        {"buffer_md5", 0, -1, "900150983cd24fb0d6963f7d28e17f72"},
        {"buffer_md5", 1, 0, "d41d8cd98f00b204e9800998ecf8427e"},
        {"buffer_md5", -5, 99, "900150983cd24fb0d6963f7d28e17f72"},
        {"buffer_sha1", 0, -1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const auto& c : cases) {
        Result r;
        Call(r, c.name, {Buf(abc), c.offset, c.size});
        EXPECT_EQ(r.Text(), c.text) << c.name;
    }
    Result crc;
    Call(crc, "buffer_crc32", {Buf(abc), 0, -1});
    // This is not the usual CRC-32 of "abc", which is 891568578, but its bitwise inverse:
    // 4294967295 - 891568578 = 3403398717. The inversion that normally ends the calculation is
    // absent.
    EXPECT_EQ(crc.Real(), 3403398717.0);

    // "cab" laid in a wrap buffer: the range from offset 1 runs over the end
    // to 0, for the CRC as for the digests.
    const int32_t wrapped = Holding({'b', 'c', 'a'}, buffer_wrap);
    Result wrappedCrc;
    // Offset 2 holds the a; the range then goes on with b at 0 and c at 1, so the bytes are read
    // in the order "abc".
    Call(wrappedCrc, "buffer_crc32", {Buf(wrapped), 2, 3});
    EXPECT_EQ(wrappedCrc.Real(), 3403398717.0);
    Result wrappedMd5;
    // Offset -1 counts back from the size, 3 - 1 = 2, and so reads the same range as the CRC
    // above.
    Call(wrappedMd5, "buffer_md5", {Buf(wrapped), -1, 3});
    EXPECT_EQ(wrappedMd5.Text(), "900150983cd24fb0d6963f7d28e17f72");

    // A buffer of size 0 computes nothing: the result stays as it was.
    const int32_t empty = Buffer_Create(0, buffer_grow, 1);
    for (const char* name : {"buffer_md5", "buffer_sha1", "buffer_crc32"}) {
        Result r;
        Call(r, name, {Buf(empty), 0, -1});
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << name;
    }
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(BufferTransforms, FillsRepeatAValueWithPaddingToTheAlignment) {
    // In the first row 10 bytes hold two 4-byte values and the last 2 bytes stay 0xEE. With
    // alignment 8 each value takes 4 bytes and 4 of zero padding, so after one value only 2 bytes
    // remain and no second one is written. In the wrap row offset -2 becomes 10, and the second
    // value lands at 0. A negative offset into a fixed buffer writes nothing.
    const struct {
        uint32_t kind;
        int32_t alignment;
        Arg offset;
        int32_t type;
        Arg size;
        ByteList bytes;
    } cases[] = {
        {buffer_fixed, 1, 0, buffer_u32, 10, {7, 0, 0, 0, 7, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
        {buffer_fixed, 8, 0, buffer_u32, 10, {7, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
        // An unaligned start begins with padding; a remainder shorter than a value stays.
        {buffer_fixed, 4, 2, buffer_u16, -1, {0xEE, 0xEE, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0}},
        // A wrap buffer reduces a negative offset and fills on across its end.
        {buffer_wrap, 1, -2, buffer_u16, 4, {7, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 7, 0}},
        {buffer_fixed, 1, -1, buffer_u8, 4, ByteList(12, 0xEE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alignment << " " << c.type);
        const int32_t index = Holding(ByteList(12, 0xEE), c.kind, c.alignment);
        // Set back to 0 to show that the fill goes by the buffer's size: the row with size -1
        // still fills up to byte 12.
        Buffer_FromIndex(index)->usedSize = 0;
        Result r;
        Call(r, "buffer_fill", {Buf(index), c.offset, c.type, 7, c.size});
        EXPECT_EQ(Content(index), c.bytes);
        EXPECT_EQ(Buffer_FromIndex(index)->position, 0u);
    }
    // buffer_u32 of -1 takes the 32-bit integer conversion.
    const int32_t index = Holding(ByteList(4, 0));
    Result r;
    Call(r, "buffer_fill", {Buf(index), 0, buffer_u32, -1, 4});
    EXPECT_EQ(Content(index), ByteList(4, 0xFF));
    EXPECT_EQ(Buffer_FromIndex(index)->usedSize, 4u);
}

TEST_F(BufferTransforms, CopiesTakeTheUsedRangeAndGrowExactly) {
    const int32_t source = Holding({1, 2, 3, 4, 5, 6});
    // Used size and size now differ. The used size limits where a copy may start, not where it
    // ends: offset 4 copies nothing, yet offset 2 with size 3 still brings the 5 from beyond it.
    Buffer_FromIndex(source)->usedSize = 4;
    // The third row asks for 9 bytes but is cut at the end of the fixed destination. The grow row
    // ends at exactly 6 + 3 = 9 bytes, with zeros in the gap. The wrap row puts 1 at offset 3,
    // then 2 and 3 at 0 and 1.
    const struct {
        uint32_t kind;
        Arg sourceOffset;
        Arg size;
        Arg destinationOffset;
        ByteList bytes;
    } cases[] = {
        {buffer_fixed, -1, 3, 0, {0, 0, 0, 0}},
        {buffer_fixed, 4, 2, 0, {0, 0, 0, 0}},
        {buffer_fixed, 1, 9, 2, {0, 0, 2, 3}},
        {buffer_grow, 2, 3, 6, {0, 0, 0, 0, 0, 0, 3, 4, 5}},
        {buffer_wrap, 0, 3, 3, {2, 3, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const int32_t destination = Holding({0, 0, 0, 0}, c.kind);
        Result r;
        Call(r, "buffer_copy", {Buf(source), c.sourceOffset, c.size, Buf(destination), c.destinationOffset});
        EXPECT_EQ(r.Real(), 0.0);
        EXPECT_EQ(Content(destination), c.bytes);
        EXPECT_EQ(Buffer_FromIndex(destination)->position, 0u);
    }
    Result r;
    Call(r, "buffer_copy", {Buf(20), 0, 1, Buf(source), 0});
    Call(r, "buffer_copy", {Buf(source), 0, 1, Buf(21), 0});
    // A buffer is refused as its own destination even where a copy of one byte onto itself would
    // change nothing.
    Call(r, "buffer_copy", {Buf(source), 0, 1, Buf(source), 0});
    EXPECT_EQ(g_raised, (std::vector<std::string>{"Illegal Source Buffer Index 20",
                                                   "Illegal Destination Buffer Index 21",
                                                   "Source and Destination buffers can't be the same"}));
}

TEST_F(BufferTransforms, StridedCopiesStopAtAFixedEnd) {
    const int32_t source = Holding({1, 2, 3, 4, 5, 6, 7, 8});
    // Elements are 2 bytes, taken every 2 bytes and placed every 3. Three of them need 2 * 3 + 2 =
    // 8 bytes, the size the grow row reaches. In the wrap row the source starts at 8 - 4 = 4 and
    // the destination at 4 - 1 = 3: 5 and 6 go to 3 and 0, then 7 and 8 to 2 and 3, so the 8
    // overwrites the 5.
    const struct {
        uint32_t kind;
        int32_t size;
        Arg sourceOffset;
        Arg count;
        Arg destinationOffset;
        ByteList bytes;
    } cases[] = {
        // Two bytes of every second, to every third byte; the third element
        // runs past the end and stops there, keeping what it copied.
        {buffer_fixed, 7, 0, 3, 0, {1, 2, 0, 3, 4, 0, 5}},
        {buffer_fixed, 8, 0, 3, 0, {1, 2, 0, 3, 4, 0, 5, 6}},
        // A grow destination first grows to hold every element.
        {buffer_grow, 2, 0, 3, 0, {1, 2, 0, 3, 4, 0, 5, 6}},
        // Negative offsets count back from each buffer's end; a wrap destination wraps.
        {buffer_wrap, 4, -4, 2, -1, {6, 0, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const int32_t destination = Holding(ByteList(static_cast<size_t>(c.size), 0), c.kind);
        Buffer_FromIndex(destination)->usedSize = 0;
        Result r;
        // Buffers are passed as plain numbers here, where the other tests mostly pass references;
        // the built-in takes both.
        Call(r, "buffer_copy_stride",
             {source, c.sourceOffset, 2, 2, c.count, destination, c.destinationOffset, 3});
        EXPECT_EQ(Content(destination), c.bytes);
    }
    // Empty buffers copy nothing rather than divide by their size.
    const int32_t empty = Buffer_Create(0, buffer_grow, 1);
    const int32_t target = Holding({9, 9});
    Result r;
    Call(r, "buffer_copy_stride", {empty, -1, 1, 1, 1, target, -1, 1});
    Call(r, "buffer_copy_stride", {source, -1, 1, 1, 1, empty, -1, 1});
    EXPECT_EQ(Content(target), (ByteList{9, 9}));
    EXPECT_EQ(Buffer_FromIndex(empty)->size, 0u);
    EXPECT_TRUE(g_raised.empty());
    Call(r, "buffer_copy_stride", {source, 0, -1, 1, 1, target, 0, 1});
    Call(r, "buffer_copy_stride", {source, 0, 1, 1, -1, target, 0, 1});
    Call(r, "buffer_copy_stride", {source, 0, 1, 1, 1, 40, 0, 1});
    Call(r, "buffer_copy_stride", {source, 0, 1, 1, 1, source, 0, 1});
    EXPECT_EQ(g_raised, (std::vector<std::string>{"Size cannot be a negative number",
                                                   "Count cannot be a negative number",
                                                   "Illegal Destination Buffer Index 40",
                                                   "Source and Destination buffers can't be the same"}));
}

// One 2 x 2 RGBA8 surface (id 5) with a depth buffer, over plain memory.
struct StandInSurface {
    // The hook lambdas capture nothing, so the surface's state lives in static members, and
    // Hooks() sets it afresh on each call.
    static inline ByteList pixels;
    static inline std::vector<float> depth;
    static inline std::vector<int32_t> kept;

    static BufferSurfaceHooks Hooks() {
        pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        depth = {0.25f, 0.5f, 0.75f, 1.0f};
        kept.clear();
        BufferSurfaceHooks hooks;
        // Any id but 5 counts as a surface that does not exist. 70 and 71 are the textures that
        // come back through keepContents, 70 after a pixel upload and 71 after a depth upload.
        hooks.find = [](int32_t id, BufferSurface* out) {
            if (id != 5) return false;
            *out = BufferSurface{2, 2, 70, 71, 4};
            return true;
        };
        // The block comes from the memory manager and is handed over to the caller; nothing here
        // keeps or frees it.
        hooks.readPixels = [](int32_t, int32_t w, int32_t h) -> void* {
            void* block = MemoryManager_Alloc(size_t(w * h * 4), __FILE__, __LINE__, false);
            std::memcpy(block, pixels.data(), pixels.size());
            return block;
        };
        hooks.writePixels = [](int32_t, const void* p, int32_t w, int32_t h) {
            std::memcpy(pixels.data(), p, size_t(w * h * 4));
            return true;
        };
        hooks.readDepth = [](int32_t, int32_t* w, int32_t* h) -> float* {
            *w = *h = 2;
            auto* block = static_cast<float*>(MemoryManager_Alloc(16, __FILE__, __LINE__, false));
            std::memcpy(block, depth.data(), 16);
            return block;
        };
        hooks.writeDepth = [](int32_t, const float* d, int32_t, int32_t) {
            std::memcpy(depth.data(), d, 16);
            return true;
        };
        hooks.keepContents = [](int32_t texture) { kept.push_back(texture); };
        return hooks;
    }
};

TEST_F(BufferTransforms, SurfaceTransfersMoveRowsAndKeepUploadedPixels) {
    Buffer_SetSurfaceHooks(StandInSurface::Hooks());
    // Reads append at the offset; a grow buffer grows to take them.
    const int32_t grow = Holding({0xAA}, buffer_grow);
    Result r;
    Call(r, "buffer_get_surface", {Buf(grow), Arg::Ref(REF_SURFACE, 5), 1});
    const ByteList read = Content(grow);
    // A grow buffer may end up larger than it needs, so only a lower bound is checked; it also
    // guards the iterators up to 17 below.
    ASSERT_GE(read.size(), 17u);
    EXPECT_EQ(ByteList(read.begin() + 1, read.begin() + 17), StandInSurface::pixels);
    // The 16 pixel bytes start at offset 1, which leaves the position at 17.
    EXPECT_EQ(Buffer_FromIndex(grow)->position, 17u);
    // A fixed buffer takes the rows that fit and drops the rest.
    const int32_t fixed = Holding(ByteList(12, 0));
    // A row is 2 * 4 = 8 bytes. The second would need bytes 8 to 15 of a 12-byte buffer, so it is
    // dropped whole and not cut to 4 bytes.
    Call(r, "buffer_get_surface", {Buf(fixed), 5, 0});
    EXPECT_EQ(Content(fixed), (ByteList{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}));

    // An upload one byte short does nothing; a full one keeps the pixels.
    const int32_t source = Holding({0, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36});
    IBuffer* upload = Buffer_FromIndex(source);
    // From offset 2 only 15 of the 16 bytes are there. The returned 18 is 2 + 16, the end a full
    // upload would have reached.
    EXPECT_EQ(upload->SetSurface(5, 2), 18);
    EXPECT_EQ(StandInSurface::pixels[0], 1);
    EXPECT_TRUE(StandInSurface::kept.empty());
    // From offset 1 the upload ends at 1 + 16 = 17, exactly the size of the buffer.
    Call(r, "buffer_set_surface", {Buf(source), 5, 1});
    EXPECT_EQ(StandInSurface::pixels[0], 21);
    EXPECT_EQ(StandInSurface::pixels[15], 36);
    EXPECT_EQ(StandInSurface::kept, std::vector<int32_t>{70});

    // Depth as 4-byte floats, at any offset.
    const int32_t depth = Holding(ByteList(20, 0));
    Result got;
    Call(got, "buffer_get_surface_depth", {Buf(depth), 5, 3});
    EXPECT_EQ(RValue_Kind(&got.v), VALUE_BOOL);
    EXPECT_EQ(got.v.real, 1.0);
    float second = 0;
    // The second float starts at 3 + 4 = 7, an unaligned address for a float, hence the memcpy.
    std::memcpy(&second, Buffer_FromIndex(depth)->data + 7, 4);
    EXPECT_EQ(second, 0.5f);
    // Clearing the depth first means the values checked below can only have come back out of the
    // buffer.
    StandInSurface::depth.assign(4, 0.0f);
    Result set;
    Call(set, "buffer_set_surface_depth", {Buf(depth), 5, 3});
    EXPECT_EQ(set.v.real, 1.0);
    EXPECT_EQ(StandInSurface::depth, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(StandInSurface::kept, (std::vector<int32_t>{70, 71}));
    Result tooSmall;
    // 5 + 16 = 21 is more than the 20 bytes held, so the result is false, with no error raised.
    Call(tooSmall, "buffer_set_surface_depth", {Buf(depth), 5, 5});
    EXPECT_EQ(tooSmall.v.real, 0.0);
    EXPECT_TRUE(g_raised.empty());

    Call(r, "buffer_get_surface", {Buf(grow), 6, 0});
    EXPECT_EQ(g_raised, std::vector<std::string>{"surface does not exist 6"});
}

}  // namespace
