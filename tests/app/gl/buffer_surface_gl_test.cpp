// Buffers and surfaces on the OpenGL device through the harness, on the
// runner's own start-up with no service faked: bytes set into an RGBA8 and
// an R32F surface with buffer_set_surface read back unchanged with
// buffer_get_surface, also after the surface has first been a target (the
// upload is not cleared away); depth goes both ways the same; and a vertex
// buffer's bytes come out with buffer_create_from_vertex_buffer and
// buffer_copy_from_vertex_buffer, which refuse bad requests with their texts.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/vertex_buffer.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace {

using ByteList = std::vector<uint8_t>;

// Format number given to surface_create as its third argument. Both formats take four bytes a
// pixel, so a 4 x 2 surface holds 32 bytes in either.
constexpr int32_t kRgba8 = 6;
constexpr int32_t kR32Float = 10;

class BufferSurfaceGl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GlTest_InstallOffscreenWindow()) GTEST_SKIP() << "SDL video cannot start";
        previous_ = Console_SetStdoutSink([](const char*) {});
        Run_ResetServices();
    }

    // Also runs after a skipped test, so the harness is stopped only if it is still up; StartOnGl
    // may have stopped it already. The window is taken away last of the graphics state, after the
    // device that draws through it has gone.
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        Function_FreeAll();
        PlatformWindow_Install(nullptr);
        Console_SetStdoutSink(previous_);
    }

    // Starts a game of one room; false (stopped) when the device is not OpenGL.
    bool StartOnGl() {
        databuild::Description game;
        game.header->roomOrder = {0};
        game.header->windowWidth = 64;
        game.header->windowHeight = 48;
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        // A failed start is a test failure, while a start on some other device, or on none, only
        // makes the caller skip.
        EXPECT_TRUE(harness_.Start(options));
        if (g_pDevice && std::strcmp(g_pDevice->Name(), "gl") == 0) return true;
        harness_.Stop();
        return false;
    }

    RunnerHarness harness_;
    ConsoleTextHook previous_ = nullptr;
};

// Builds a reference argument by hand: type and index are packed together into v64, and the kind
// marks the value as a reference, not a real.
RValue Ref(uint32_t type, int32_t index) {
    RValue v{};
    v.v64 = RValue_MakeRef(type, uint32_t(index));
    v.kind = VALUE_REF;
    return v;
}

RValue Number(double real) {
    RValue v{};
    RValue_InitReal(&v, real);
    return v;
}

// Releases a result not looked at.
void Discard(RValue result) { RValue_Free(&result); }

// A bool result's truth (false for other kinds), the result released.
bool BoolResult(RValue result) {
    // The kind is tested first, so a number such as 1 does not pass for true. The value is read
    // before the release.
    const bool truth = RValue_Kind(&result) == VALUE_BOOL && result.real != 0;
    RValue_Free(&result);
    return truth;
}

// A new fixed buffer holding the bytes.
int32_t Holding(const ByteList& bytes) {
    // The memcpy goes past the buffer's own write functions, so usedSize has to be set by hand to
    // the byte count. The caller owns the returned index.
    const int32_t index = Buffer_Create(int32_t(bytes.size()), buffer_fixed, 1);
    std::memcpy(Buffer_FromIndex(index)->data, bytes.data(), bytes.size());
    Buffer_FromIndex(index)->usedSize = uint32_t(bytes.size());
    return index;
}

// What buffer_get_surface (or _depth) appends to a new grow buffer.
ByteList ReadBack(const char* name, int32_t surface) {
    // Starting from size 0 makes usedSize the count of bytes the call wrote from offset 0. The
    // buffer is looked up after the call, since growing may move its storage, and the bytes are
    // copied out before it is freed.
    const int32_t index = Buffer_Create(0, buffer_grow, 1);
    Discard(CallReleasing(name, {Ref(REF_BUFFER, index), Ref(REF_SURFACE, surface), Number(0)}));
    const IBuffer* buffer = Buffer_FromIndex(index);
    ByteList bytes(buffer->data, buffer->data + buffer->usedSize);
    Buffer_Free(index);
    return bytes;
}

// Gives -1 when the result is not a reference; the index is taken out before the result is
// released.
int32_t MakeSurface(int32_t width, int32_t height, int32_t format) {
    RValue made = CallReleasing("surface_create", {Number(width), Number(height), Number(format)});
    const int32_t id = RValue_Kind(&made) == VALUE_REF ? int32_t(RValue_RefIndex(&made)) : -1;
    RValue_Free(&made);
    return id;
}

TEST_F(BufferSurfaceGl, SurfaceBytesRoundTripThroughBuffers) {
    if (!StartOnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    // Each case is 4 x 2 pixels of 4 bytes, 32 in all. The RGBA8 bytes include colour under alpha
    // 0 and 128, which blending or premultiplying would change. The floats go below 0 and above 1,
    // so clamping would show; the second row is 1, 0, -1 and 10.
    const struct {
        int32_t format;
        ByteList bytes;
    } cases[] = {
        {kRgba8, {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 1, 2, 3, 4,
                  5, 6, 7, 8, 9, 10, 11, 12, 200, 201, 202, 203, 250, 251, 252, 253}},
        // Four floats a row: 0.5, -2, 1e6 and 0.1.
        {kR32Float, {0, 0, 0, 0x3F, 0, 0, 0, 0xC0, 0, 0x24, 0x74, 0x49, 0xCD, 0xCC, 0xCC, 0x3D,
                     0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x80, 0xBF, 0, 0, 0x20, 0x41}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const int32_t surface = MakeSurface(4, 2, c.format);
        ASSERT_GE(surface, 0);
        const int32_t source = Holding(c.bytes);
        Discard(CallReleasing("buffer_set_surface", {Ref(REF_BUFFER, source), Ref(REF_SURFACE, surface), Number(0)}));
        // Read once before the surface has been a target, so that a failure of the later read
        // points at the target switch and not at the upload.
        EXPECT_EQ(ReadBack("buffer_get_surface", surface), c.bytes);
        // First use as a target: the uploaded picture is not cleared away.
        Discard(CallReleasing("surface_set_target", {Ref(REF_SURFACE, surface)}));
        // Nothing is drawn between set and reset, so a difference in the next read can only come
        // from making the surface a target.
        Discard(CallReleasing("surface_reset_target", {}));
        EXPECT_EQ(ReadBack("buffer_get_surface", surface), c.bytes);
        Buffer_Free(source);
    }

    // Depth: 4-byte floats from the depth buffer's 24 bits; 0 and 1 are exact.
    const int32_t surface = MakeSurface(2, 1, kRgba8);
    // Two pixels of 4 bytes give the 8 bytes below. The values differ, so neither swapped pixels
    // nor a depth buffer cleared to one value could pass.
    const float depths[2] = {1.0f, 0.0f};
    ByteList depthBytes(8);
    std::memcpy(depthBytes.data(), depths, 8);
    const int32_t source = Holding(depthBytes);
    EXPECT_TRUE(BoolResult(
        CallReleasing("buffer_set_surface_depth", {Ref(REF_BUFFER, source), Ref(REF_SURFACE, surface), Number(0)})));
    EXPECT_EQ(ReadBack("buffer_get_surface_depth", surface), depthBytes);
    // The run must still be able to step a frame after the direct calls between frames.
    EXPECT_EQ(harness_.StepFrames(1), 1);
}

TEST_F(BufferSurfaceGl, AVertexBufferCopiesItsBytesOut) {
    if (!StartOnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    Discard(CallReleasing("vertex_format_begin", {}));
    Discard(CallReleasing("vertex_format_add_position", {}));
    RValue format = CallReleasing("vertex_format_end", {});
    RValue vb = CallReleasing("vertex_create_buffer", {});
    // Every call is handed a fresh copy of the reference, remade before the next call, while vb
    // and format keep their own until the end of the test.
    RValue formatCopy{};
    RValue_CopyConstruct(&formatCopy, &format);
    RValue vbCopy{};
    RValue_CopyConstruct(&vbCopy, &vb);
    Discard(CallReleasing("vertex_begin", {vbCopy, formatCopy}));
    // Writes (0, 0), (1.5, -1) and (3, -2). The format has only a position of two floats, so a
    // vertex is 8 bytes and the three take 24.
    for (int i = 0; i < 3; ++i) {
        RValue_CopyConstruct(&vbCopy, &vb);
        Discard(CallReleasing("vertex_position", {vbCopy, Number(i * 1.5), Number(-i)}));
    }
    RValue_CopyConstruct(&vbCopy, &vb);
    Discard(CallReleasing("vertex_end", {vbCopy}));

    const VertexBuffer* vertices = VertexBuffer_Get(int32_t(RValue_RefIndex(&vb)));
    ASSERT_NE(vertices, nullptr);
    ASSERT_EQ(vertices->vertexCount, 3);
    // Takes just the 24 bytes of the three vertices, as the storage may be longer than what was
    // written.
    const ByteList expected(vertices->data.begin(), vertices->data.begin() + 24);
    RValue_CopyConstruct(&vbCopy, &vb);
    RValue made = CallReleasing("buffer_create_from_vertex_buffer", {vbCopy, Number(buffer_grow), Number(4)});
    ASSERT_EQ(RValue_Kind(&made), VALUE_REF);
    const IBuffer* buffer = Buffer_FromIndex(int32_t(RValue_RefIndex(&made)));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->kind, buffer_grow);
    EXPECT_EQ(buffer->alignment, 4u);
    EXPECT_EQ(ByteList(buffer->data, buffer->data + buffer->usedSize), expected);
    // The second vertex starts at byte 8. Checking it as numbers shows that the bytes are the
    // positions written above, and not merely equal to the vertex buffer's storage.
    float second[2];
    std::memcpy(second, buffer->data + 8, 8);
    EXPECT_EQ(second[0], 1.5f);
    EXPECT_EQ(second[1], -1.0f);
    RValue_Free(&made);

    // A run of vertices into an existing grow buffer, which grows to take it.
    const int32_t target = Buffer_Create(2, buffer_grow, 1);
    RValue_CopyConstruct(&vbCopy, &vb);
    // Asks for 5 vertices from vertex 1, but only vertices 1 and 2 are left, so 16 bytes are
    // copied. Written at offset 4 they end at byte 20, which is the size the 2-byte buffer must
    // grow to.
    Discard(CallReleasing("buffer_copy_from_vertex_buffer",
                          {vbCopy, Number(1), Number(5), Ref(REF_BUFFER, target), Number(4)}));
    const IBuffer* copied = Buffer_FromIndex(target);
    EXPECT_EQ(copied->size, 20u);
    EXPECT_EQ(ByteList(copied->data + 4, copied->data + 20), ByteList(expected.begin() + 8, expected.end()));

    // Refusals raise their texts and give the buffer reference -1.
    std::vector<std::string> raised;
    // The hook is a plain function pointer, so its lambda cannot capture the local list and
    // reaches it through this static pointer, which must be set before the hook goes in.
    static std::vector<std::string>* s_raised = nullptr;
    s_raised = &raised;
    const CoreRaiseHook previousHook = Core_RaiseErrorHook();
    Core_SetRaiseErrorHook([](const char* message) { s_raised->emplace_back(message); });
    RValue empty = CallReleasing("vertex_create_buffer", {});
    const auto call = [&](const char* name, std::vector<RValue> args) {
        RValue result = CallReleasing(name, std::move(args));
        // The kind is checked first, so the index is read only from a real reference. Both a
        // non-reference and index -1 count as a refusal.
        const bool failed = RValue_Kind(&result) != VALUE_REF || RValue_RefIndex(&result) == -1;
        RValue_Free(&result);
        return failed;
    };
    RValue_CopyConstruct(&vbCopy, &empty);
    // This vertex buffer was never begun, so it has no vertices to copy.
    EXPECT_TRUE(call("buffer_create_from_vertex_buffer", {vbCopy, Number(buffer_grow), Number(1)}));
    RValue_CopyConstruct(&vbCopy, &vb);
    EXPECT_TRUE(call("buffer_create_from_vertex_buffer", {vbCopy, Number(buffer_grow), Number(2048)}));
    RValue_CopyConstruct(&vbCopy, &vb);
    // The last two arguments are the start vertex and the count: here a count of 0, and in the
    // next call start 3, one past the last vertex, 2.
    EXPECT_TRUE(call("buffer_create_from_vertex_buffer_ext",
                     {vbCopy, Number(buffer_grow), Number(1), Number(0), Number(0)}));
    RValue_CopyConstruct(&vbCopy, &vb);
    EXPECT_TRUE(call("buffer_create_from_vertex_buffer_ext",
                     {vbCopy, Number(buffer_grow), Number(1), Number(3), Number(1)}));
    RValue_CopyConstruct(&vbCopy, &vb);
    // Only the raised text is checked for this call, so its result is dropped.
    call("buffer_copy_from_vertex_buffer", {vbCopy, Number(0), Number(1), Number(30), Number(0)});
    // The old hook goes back before the local list it writes to goes out of scope.
    Core_SetRaiseErrorHook(previousHook);
    // Compares the whole list, so the texts must come in call order, one for each call and none
    // besides.
    EXPECT_EQ(raised, (std::vector<std::string>{
                          "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.",
                          "buffer_create_from_vertex_buffer: Illegal alignment size",
                          "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.",
                          "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.",
                          "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index",
                      }));
    RValue_Free(&empty);
    RValue_Free(&vb);
    RValue_Free(&format);
}

}  // namespace
