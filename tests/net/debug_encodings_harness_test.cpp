// The debugger's encodings on the real runner's start-up, no service faked:
// values, references and variables against hand-worked bytes; one instance
// record laid out field by field; pages of data structures; the element
// setters' range checks and the grid's proxy.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/object.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_table.h"
#include "runner/debug/debug_link.h"
#include "runner/net/debug_encodings.h"
#include "runner/object/object_services.h"
#include "runner/object/physics_variables.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/script_object.h"
#include "tests/support/call_registered.h"
#include "tests/support/debug_client.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/square_shapes.h"

namespace debug_encodings_tests {

using debug_client::DebugDecoder;

// Each entry is X(kind, name). The list is expanded three times, into the declarations, the name
// array and the function table, so a new entry reaches all three but still needs its function
// defined below.
#define ENCODINGS_MANIFEST(X) X(Event, vnl_Object_obj_enc_Step_0)

VNL_MANIFEST_DECLARE(ENCODINGS_MANIFEST)
VNL_MANIFEST_NAMES(kEncodingsManifest, ENCODINGS_MANIFEST);

// The body only opens its frame, so running the step event changes nothing in the instance whose
// record is compared later.
void vnl_Object_obj_enc_Step_0(CInstance* self, CInstance* other) { vnl::Frame f("vnl_Object_obj_enc_Step_0", self, other); }

VNL_MANIFEST_TABLE(g_encodingsTable, ENCODINGS_MANIFEST);

// Matches the callback that ManifestGameRun takes: the descriptor built from the table is copied
// into the one the caller owns.
void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_encodingsTable, int32_t(std::size(g_encodingsTable)));
}

// Hand-worked little-endian bytes.
struct Bytes {
    std::string out;
    // The lowest byte goes first whatever the host's byte order: 0x00FFFFFF becomes FF FF FF 00.
    Bytes& U32(uint32_t v) {
        for (int s = 0; s < 32; s += 8) out.push_back(char((v >> s) & 0xFF));
        return *this;
    }
    Bytes& U64(uint64_t v) {
        for (int s = 0; s < 64; s += 8) out.push_back(char((v >> s) & 0xFF));
        return *this;
    }
    // Appends the bit pattern of the float and not its converted value: 1.0f is 0x3F800000, so the
    // bytes are 00 00 80 3F.
    Bytes& F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    // The length is explicit so that zero bytes survive: Raw("dbg_late", 9) appends the eight
    // letters and the closing zero.
    Bytes& Raw(const char* bytes, size_t n) {
        out.append(bytes, n);
        return *this;
    }
};

// Runs one encoder on a fresh buffer and returns what it wrote. The buffer starts at 64 bytes and
// may grow. The copy ends at the write position, so unused capacity never enters a comparison, and
// it is made before the buffer goes out of scope.
std::string Written(const std::function<void(IBuffer*)>& write) {
    Buffer_Standard buffer(64, buffer_grow, 1);
    write(&buffer);
    return std::string(reinterpret_cast<const char*>(buffer.data), size_t(buffer.position));
}

class DebugEncodings : public testing::Test {
protected:
    // Starts a game with one object, whose sprite is 8 by 8 and whose step event is {3, 0, 0}:
    // event list 3, number 0, code entry 0. If the start fails, the test body is skipped but
    // TearDown still runs.
    void SetUp() override {
        run_.emplace(DescriptorInit);
        databuild::ObjectDescription object;
        object.name = "obj_enc";
        object.spriteWord = 0;
        object.events = {{3, 0, 0}};
        databuild::Description game = ManifestGameRun::Game(object, kEncodingsManifest, std::size(kEncodingsManifest));
        game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 8, 8)};
        ASSERT_TRUE(run_->Start(game));
        // The boundary outlives a single call, so each test begins from 0, where every variable id
        // lies at or above it and is written by name.
        Debug_SetNameBoundary(0);
    }
    // A test may have raised the boundary, so it is put back first. The harness is stopped only if
    // it had started, because a failed SetUp also ends up here.
    void TearDown() override {
        Debug_SetNameBoundary(0);
        if (run_ && run_->harness.Started()) {
            EXPECT_EQ(run_->harness.Stop(), 0);
        }
        run_.reset();
    }
    // Calls a registered function and returns its number. It serves both the calls that create a
    // structure, whose result is the handle, and those whose result is ignored.
    static double Handle(const char* function, std::vector<RValue> args = {}) {
        return CallNumber(function, std::move(args));
    }
    std::optional<ManifestGameRun> run_;
};

TEST_F(DebugEncodings, ValuesReferencesAndVariablesAsHandWorkedBytes) {
    // A string value whose pointer is null; the encoder has to replace it with text and not follow
    // the pointer.
    RValue missing;
    missing.flags = 0;
    missing.kind = VALUE_STRING;
    missing.str = nullptr;
    RValue structValue;
    Value_NewScriptStruct(&structValue);
    // The encodings below contain this object's address, so structValue keeps hold of it until the
    // last comparison is done.
    ZQObjectBase* object = structValue.obj;
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(object));
    RValue undefined;
    undefined.flags = 0;
    RValue_InitUndefined(&undefined);
    RValue boolean;
    boolean.flags = 0;
    RValue_InitBool(&boolean, true);
    // Each value is a kind word and then its payload. 1.5 is 0x3FF8000000000000, so kind 0 and
    // eight bytes make 12. A bool has kind 13 but still carries a double, 1.0. "<null>" has length
    // 7 with its closing zero, giving 4 + 4 + 7 = 15. Undefined has no payload. The string lengths
    // are spelled out because the literals contain zeros.
    const struct {
        const char* what;
        RValue value;
        std::string bytes;
    } cases[] = {
        {"real 1.5", RValue_MakeReal(1.5), std::string("\0\0\0\0\0\0\0\0\0\0\xF8\x3F", 12)},
        {"bool true", boolean, std::string("\x0D\0\0\0\0\0\0\0\0\0\xF0\x3F", 12)},
        {"missing string", missing, std::string("\x01\0\0\0\x07\0\0\0<null>\0", 15)},
        {"int32 -2", RValue_MakeInt32(-2), std::string("\x07\0\0\0\xFE\xFF\xFF\xFF", 8)},
        {"undefined", undefined, std::string("\x05\0\0\0", 4)},
        {"struct", structValue, Bytes().U32(6).U64(address).U32(0).out},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written([&](IBuffer* b) { Debug_WriteValue(&c.value, b); }), c.bytes) << c.what;
    }

    CInstance* instance = Instance_FindById(100001);
    ASSERT_NE(instance, nullptr);
    // An instance is identified by its id alone. Anything else starts with 0xFFFFFFFF, which tells
    // the reader that a value follows and not an id.
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WriteReference(b, instance); }), Bytes().U32(100001).out);
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WriteReference(b, object); }),
              Bytes().U32(0xFFFFFFFF).U32(6).U64(address).U32(0).out);
    // A null object still gets the 0xFFFFFFFF marker, followed by the single word 0x00FFFFFF and
    // no payload.
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WriteReference(b, nullptr); }),
              Bytes().U32(0xFFFFFFFF).U32(0x00FFFFFF).out);

    // Below the boundary by id, at or above it by name.
    const int32_t early = Variable_FindOrAddName("dbg_early");
    // The order of the two additions matters: dbg_early has to receive the lower id for the
    // boundary to fall between them.
    const int32_t late = Variable_FindOrAddName("dbg_late");
    // The boundary is set exactly on the id of dbg_late, which checks that an id equal to the
    // boundary already counts as past it.
    Debug_SetNameBoundary(late);
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WriteVariableId(b, early, 0); }), Bytes().U32(uint32_t(early)).out);
    // By name means the marker, the length 9 including the closing zero, and then the text.
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WriteVariableId(b, late, 0); }),
              Bytes().U32(0xFFFFFFFF).U32(9).Raw("dbg_late", 9).out);
    RValue_Free(&structValue);
}

TEST_F(DebugEncodings, AnInstanceRecordFieldByField) {
    CInstance* instance = Instance_FindById(100001);
    ASSERT_NE(instance, nullptr);
    // The fields get distinct values where possible, so that two swapped fields in the record
    // cannot cancel out.
    instance->SetPosition(16.0f, 24.0f);
    instance->xprevious = 3.0f;
    instance->yprevious = 4.0f;
    instance->xstart = 5.0f;
    instance->ystart = 6.0f;
    // Only the x scale changes, so the scaled sprite size expected below is 16 by 8 and a mix-up
    // of width and height would show.
    instance->SetImageXScale(2.0f);
    instance->depth = -10.0f;
    // Alarms 0 and 3 are set with a gap between them; the ten left alone are expected as -1, which
    // is 0xFFFFFFFF.
    instance->SetAlarm(0, 5);
    instance->SetAlarm(3, 7);
    // Without a path or time line object and without a body, the record has to fill those fields
    // with defaults, and the expected bytes below rely on that.
    ASSERT_EQ(instance->pathTimeline, nullptr);
    ASSERT_EQ(instance->physicsObject, nullptr);
    // The single variable of the instance, which has to appear in the tail after the fixed fields.
    const int32_t hp = Variable_FindOrAddName("dbg_hp");
    RValue_AssignReal(ZQObjectBase_GetOrCreateMember(instance, hp), 3.0);

    // The record is written before the expected bytes are built, because writing it brings the
    // bounding box up to date and the expected box is read from the instance.
    const std::string record = Written([&](IBuffer* b) { Debug_WriteInstance(b, instance); });
    EXPECT_EQ(instance->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u) << "the box was made current";
    Bytes expected;
    expected.U32(100001).U32(0);                                       // id, object_index
    expected.F32(16).F32(24);                                          // x, y
    // None of these seven was set by the test, so they show the starting values; 270 is the one
    // that is not zero.
    expected.F32(0).F32(0).F32(0).F32(270).F32(0).F32(0).F32(0);       // direction .. speed
    expected.F32(3).F32(4);                                            // xprevious, yprevious
    expected.U32(0).F32(1).F32(0).U32(0xFFFFFF);                       // sprite, alpha, angle, blend
    expected.F32(0).U32(1).F32(1).F32(2).F32(1);                       // image_index .. image_yscale
    expected.U32(5);                                                   // alarm[0]
    expected.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(7);                   // alarm[1..3]
    for (int i = 4; i < 12; ++i) expected.U32(0xFFFFFFFF);
    expected.U32(0xFFFFFFFF).F32(0).F32(0).U32(0).F32(1).F32(0).F32(0);  // path defaults
    expected.F32(5).F32(6);                                            // xstart, ystart
    expected.U32(0).F32(-10).U32(1).U32(0xFFFFFFFF).U32(0);            // persistent .. solid
    // The box is taken from the instance, so this checks the order top, bottom, left, right and
    // not how the box is computed.
    expected.F32(instance->bboxTop).F32(instance->bboxBottom).F32(instance->bboxLeft).F32(instance->bboxRight);
    expected.F32(16).F32(8).F32(0).F32(0);                             // sprite size and origin scaled
    // Counting from 1, 56 words come before this point, so field 57 starts at byte 56 * 4 = 224.
    // The loop adds the 18 words up to field 74.
    for (int i = 57; i <= 74; ++i) expected.U32(0);                    // no body: all zero
    expected.U32(0xFFFFFFFF).U32(0).F32(-1).F32(-1).U32(0);            // no time line
    // The fixed part is 79 words, or 316 bytes. The variable part follows it, so the record may be
    // longer; a shorter one stops here, before a decoder is started past its end.
    ASSERT_GE(record.size(), expected.out.size());
    EXPECT_EQ(record.substr(0, expected.out.size()), expected.out);

    // Then layer and sequence_instance as values, the UI-layer words and the
    // variables; boundary 0: by name.
    DebugDecoder rest(record, expected.out.size());
    const debug_client::DecodedValue layer = rest.Value();
    // Only the kind of the layer value is compared. The value read from the instance belongs to
    // the test and is freed after the check.
    RValue layerVariable = InstanceVariable(instance, "layer");
    EXPECT_EQ(layer.Kind(), RValue_Kind(&layerVariable));
    RValue_Free(&layerVariable);
    // The sequence_instance value is decoded only to move past it, since its length depends on its
    // kind.
    rest.Value();
    EXPECT_EQ(rest.U32(), 0u);
    EXPECT_EQ(rest.U32(), 0u);
    ASSERT_EQ(rest.U32(), 1u) << "one variable";
    std::string name;
    // VariableId returns -1 when the variable was sent by name, and fills in the name.
    EXPECT_EQ(rest.VariableId(&name), -1);
    EXPECT_EQ(name, "dbg_hp");
    EXPECT_EQ(rest.Value().real, 3.0);
    EXPECT_TRUE(rest.ok());
    // Reaching the end exactly shows that nothing follows the last variable.
    EXPECT_TRUE(rest.AtEnd());
}

TEST_F(DebugEncodings, DataStructurePagesAndSetters) {
    const int32_t list = int32_t(Handle("ds_list_create"));
    // Each element equals its own position, so the first value of a page also shows where the page
    // began.
    for (int i = 0; i < 60; ++i) Handle("ds_list_add", {RealArgument(list), RealArgument(i)});
    // Start -1 asks for the size alone. A page holds at most 50 elements, so start 0 gives 50 and
    // start 55 gives 60 - 55 = 5. Starts at or past the end give an empty page.
    const struct {
        int32_t start;
        uint32_t n;
        double first;
    } pages[] = {{-1, 0, 0}, {0, 50, 0}, {55, 5, 55}, {60, 0, 0}, {70, 0, 0}};
    for (const auto& page : pages) {
        DebugDecoder in(Written([&](IBuffer* b) { Debug_WriteDsList(b, list, page.start); }));
        // The first word is the size of the whole list, the second the number of elements in this
        // page; the total stays 60 even when the page is empty.
        EXPECT_EQ(in.U32(), 60u) << page.start;
        ASSERT_EQ(in.U32(), page.n) << page.start;
        for (uint32_t i = 0; i < page.n; ++i) EXPECT_EQ(in.Value().real, page.first + i);
        EXPECT_TRUE(in.AtEnd()) << page.start;
    }
    // For a handle that names no list, the single word 0xFFFFFFFF is sent and no page count
    // follows.
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WriteDsList(b, 999, 0); }), Bytes().U32(0xFFFFFFFF).out);

    // Grids: all columns only up to 400 cells; one column asked inside.
    const struct {
        // 20 x 20 is exactly 400 cells and is sent whole, while 21 x 20 is 420 and sends no
        // column. Start 3 asks for one column; 20 is the first column outside and 25 lies well
        // beyond it.
        int32_t width, height, start;
        uint32_t columns;
    } grids[] = {{20, 20, -1, 20}, {21, 20, -1, 0}, {20, 20, 3, 1}, {20, 20, 25, 0}, {20, 20, 20, 0}};
    for (const auto& g : grids) {
        const int32_t grid = int32_t(Handle("ds_grid_create", {RealArgument(g.width), RealArgument(g.height)}));
        // One cell, column 3 and row 1, differs from the zeros, so a grid sent row by row would
        // put 42 in the wrong place.
        Handle("ds_grid_set", {RealArgument(grid), RealArgument(3), RealArgument(1), RealArgument(42)});
        DebugDecoder in(Written([&](IBuffer* b) { Debug_WriteDsGrid(b, grid, g.start); }));
        EXPECT_EQ(in.U32(), uint32_t(g.width));
        EXPECT_EQ(in.U32(), uint32_t(g.height));
        ASSERT_EQ(in.U32(), g.columns) << g.width << "x" << g.height << " from " << g.start;
        for (uint32_t c = 0; c < g.columns; ++c) {
            // With a negative start the columns come from 0 upwards; otherwise the one column sent
            // is the one asked for.
            const int32_t column = g.start < 0 ? int32_t(c) : g.start;
            for (int32_t row = 0; row < g.height; ++row) {
                EXPECT_EQ(in.Value().real, column == 3 && row == 1 ? 42.0 : 0.0);
            }
        }
        EXPECT_TRUE(in.AtEnd());
    }

    // A map in its iteration order, paged.
    const int32_t map = int32_t(Handle("ds_map_create"));
    // Keys are 0, 10, 20, 30 and values 0 to 3, so each value is its key divided by 10 and a pair
    // can be checked in any order.
    for (int i = 0; i < 4; ++i) Handle("ds_map_add", {RealArgument(map), RealArgument(i * 10), RealArgument(i)});
    // The iteration order is recorded from the first page and not assumed; the later page and the
    // setter check are measured against it.
    std::vector<double> order;
    {
        DebugDecoder in(Written([&](IBuffer* b) { Debug_WriteDsMap(b, map, 0); }));
        EXPECT_EQ(in.U32(), 4u);
        ASSERT_EQ(in.U32(), 4u);
        for (int i = 0; i < 4; ++i) {
            const double key = in.Value().real;
            EXPECT_EQ(in.Value().real, key / 10);
            order.push_back(key);
        }
    }
    {
        // The start counts pairs, so start 2 leaves 4 - 2 = 2 pairs, the third and fourth of the
        // recorded order.
        DebugDecoder in(Written([&](IBuffer* b) { Debug_WriteDsMap(b, map, 2); }));
        EXPECT_EQ(in.U32(), 4u);
        ASSERT_EQ(in.U32(), 2u);
        EXPECT_EQ(in.Value().real, order[2]);
        in.Value();
        EXPECT_EQ(in.Value().real, order[3]);
    }

    // A stack from its top, a queue from its head.
    const int32_t stack = int32_t(Handle("ds_stack_create"));
    const int32_t queue = int32_t(Handle("ds_queue_create"));
    for (int i = 1; i <= 3; ++i) {
        Handle("ds_stack_push", {RealArgument(stack), RealArgument(i)});
        Handle("ds_queue_enqueue", {RealArgument(queue), RealArgument(i)});
    }
    // Taking out 1 and adding 4 leaves 2, 3, 4 and moves the head off its first place, so
    // positions have to be counted from the head.
    Handle("ds_queue_dequeue", {RealArgument(queue)});
    Handle("ds_queue_enqueue", {RealArgument(queue), RealArgument(4)});
    {
        DebugDecoder in(Written([&](IBuffer* b) { Debug_WriteDsStack(b, stack, 0); }));
        EXPECT_EQ(in.U32(), 3u);
        ASSERT_EQ(in.U32(), 3u);
        for (double v : {3.0, 2.0, 1.0}) EXPECT_EQ(in.Value().real, v);
    }
    {
        DebugDecoder in(Written([&](IBuffer* b) { Debug_WriteDsQueue(b, queue, 1); }));
        EXPECT_EQ(in.U32(), 3u);
        ASSERT_EQ(in.U32(), 2u);
        // Position 1 is the second element from the head, so 3 and 4 remain.
        for (double v : {3.0, 4.0}) EXPECT_EQ(in.Value().real, v);
    }

    // Setters: inside their structure only.
    const RValue nine = RValue_MakeReal(9);
    EXPECT_FALSE(Debug_SetDsQueueValue(queue, 3, &nine)) << "position 3 of a queue of 3";
    EXPECT_TRUE(Debug_SetDsQueueValue(queue, 0, &nine));
    EXPECT_EQ(CallNumber("ds_queue_head", {RealArgument(queue)}), 9);
    // Stack positions count from the top as in the pages, so -1 is refused and 0 replaces what
    // ds_stack_top returns.
    EXPECT_FALSE(Debug_SetDsStackValue(stack, -1, &nine));
    EXPECT_TRUE(Debug_SetDsStackValue(stack, 0, &nine));
    EXPECT_EQ(CallNumber("ds_stack_top", {RealArgument(stack)}), 9);
    // The list has 60 elements: 60 is the first position refused and 59 the last one accepted.
    EXPECT_FALSE(Debug_SetDsListValue(list, 60, &nine));
    EXPECT_TRUE(Debug_SetDsListValue(list, 59, &nine));
    EXPECT_EQ(CallNumber("ds_list_find_value", {RealArgument(list), RealArgument(59)}), 9);
    // The map setter takes a position in the iteration order and not a key, so position 1 changes
    // the value under order[1].
    EXPECT_FALSE(Debug_SetDsMapValue(map, 4, &nine));
    EXPECT_TRUE(Debug_SetDsMapValue(map, 1, &nine));
    EXPECT_EQ(CallNumber("ds_map_find_value", {RealArgument(map), RealArgument(order[1])}), 9);
    EXPECT_FALSE(Debug_SetDsListValue(999, 0, &nine));

    const int32_t grid = int32_t(Handle("ds_grid_create", {RealArgument(2), RealArgument(2)}));
    CDS_Grid* record = DsGrid_GetTable().Get(grid);
    ASSERT_NE(record, nullptr);
    // A new grid has no proxy; this is the starting point for the two checks that follow.
    ASSERT_EQ(record->Proxy(), nullptr);
    RValue text = TextArgument("set by the debugger");
    // Column 2 is outside a grid two columns wide, and the refusal has to come before the string
    // can cause a proxy to be made.
    EXPECT_FALSE(Debug_SetDsGridValue(grid, 2, 0, &text));
    EXPECT_EQ(record->Proxy(), nullptr) << "a refused write makes nothing";
    EXPECT_TRUE(Debug_SetDsGridValue(grid, 1, 1, &text));
    EXPECT_NE(record->Proxy(), nullptr) << "the string made the proxy";
    RValue read = CallReleasing("ds_grid_get", {RealArgument(grid), RealArgument(1), RealArgument(1)});
    EXPECT_STREQ(RValue_GetStringOrEmpty(&read), "set by the debugger");
    RValue_Free(&read);
    RValue_Free(&text);

    // Counts of the six tables.
    DebugDecoder counts(Written([&](IBuffer* b) { Debug_WriteDsCounts(b); }));
    EXPECT_EQ(counts.U32(), uint32_t(DsList_GetTable().Count()));
    EXPECT_EQ(counts.U32(), uint32_t(DsStack_GetTable().Count()));
    EXPECT_EQ(counts.U32(), uint32_t(DsMap_GetTable().Count()));
    // Five grids came from the loop above and one from the setter check, so at least 6 exist.
    EXPECT_GE(DsGrid_GetTable().Count(), 6);
}

TEST_F(DebugEncodings, GlobalsStructMembersAndTheStateTables) {
    RValue structValue;
    Value_NewScriptStruct(&structValue);
    structValue.obj->AddRealByName("dbg_member", 2.5, 0);
    // The last argument decides whether members are sent at all; with false the reply is a single
    // zero count, as checked below.
    DebugDecoder members(Written([&](IBuffer* b) { Debug_WriteStructMembers(b, structValue.obj, true); }));
    // The struct's own members come first, then its prototypes'.
    ASSERT_GE(members.U32(), 1u);
    EXPECT_EQ(members.String(), "dbg_member");
    EXPECT_EQ(members.Value().real, 2.5);
    EXPECT_TRUE(members.ok());
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WriteStructMembers(b, structValue.obj, false); }), Bytes().U32(0).out);
    RValue_Free(&structValue);

    // A global by name past the boundary, by slot id - 100000 below it.
    const int32_t slot = Variable_FindOrAddName("dbg_global");
    RValue_AssignReal(ZQObjectBase_GetOrCreateMember(GC_GlobalObject(), slot), 4);
    // With boundary 0 the slot is sent by name. With slot + 1 it is the last id below the boundary
    // and is sent as a number less kDebugVariableBase: slot 100007 would arrive as 7. Instance
    // variables keep their full id.
    for (const int32_t boundary : {0, slot + 1}) {
        Debug_SetNameBoundary(boundary);
        DebugDecoder globals(Written([&](IBuffer* b) { Debug_WriteGlobals(b, true); }));
        const uint32_t count = globals.U32();
        bool found = false;
        // The loop also ends when decoding fails, so a wrong count cannot keep it running over
        // missing data.
        for (uint32_t i = 0; i < count && globals.ok(); ++i) {
            std::string name;
            const int32_t id = globals.VariableId(&name);
            const debug_client::DecodedValue value = globals.Value();
            const bool match = boundary == 0 ? (id == -1 && name == "dbg_global") : id == slot - kDebugVariableBase;
            // Other globals may be present, so one match anywhere in the list is enough.
            found = found || (match && value.real == 4);
        }
        EXPECT_TRUE(found) << "boundary " << boundary;
        EXPECT_TRUE(globals.AtEnd());
    }
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WriteGlobals(b, false); }), Bytes().U32(0).out);

    // Without a call stack the flag decides the reply: false gives the single word 0xFFFFFFFF,
    // true gives two zero words.
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WriteCallStack(b, nullptr, false); }), Bytes().U32(0xFFFFFFFF).out);
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WriteCallStack(b, nullptr, true); }), Bytes().U32(0).U32(0).out);

    DebugDecoder list(Written([&](IBuffer* b) { Debug_WriteInstanceList(b, true); }));
    // One instance is listed: the count, then its id and its object index 0.
    ASSERT_EQ(list.U32(), 1u);
    EXPECT_EQ(list.U32(), 100001u);
    EXPECT_EQ(list.U32(), 0u);

    // The message is placed straight into the shared link state. The first write sends it with its
    // closing zero, 6 + 1 = 7, and clears it.
    Debug_Link().hasPendingMessage = true;
    Debug_Link().pendingMessage = "report";
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WritePendingMessage(b); }), Bytes().U32(7).Raw("report", 7).out);
    // An empty message still has length 1, and Raw("", 1) supplies the zero byte that ends it.
    EXPECT_EQ(Written([&](IBuffer* b) { Debug_WritePendingMessage(b); }), Bytes().U32(1).Raw("", 1).out)
        << "forgotten once sent";
}

// A body's angles arrive in degrees at their places in the record (fields 57,
// 59 and 66: bytes 224, 232 and 260).
TEST(DebugEncodingsPhysics, ABodySendsItsAnglesInDegrees) {
    // The fixture's object has no body, so this test starts its own game with physics switched on
    // for both the object and the room.
    ManifestGameRun run(DescriptorInit);
    databuild::ObjectDescription object;
    object.name = "obj_body";
    object.spriteWord = 0;
    object.usesPhysics = true;
    object.shape = 1;
    // The points are x, y pairs: (0,0), (8,0), (8,8) and (0,8), a square as large as the sprite.
    object.points = {0, 0, 8, 0, 8, 8, 0, 8};
    object.density = 1;
    object.friction = 0.5f;
    databuild::Description game = ManifestGameRun::Game(object, kEncodingsManifest, std::size(kEncodingsManifest));
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 8, 8)};
    databuild::RoomDescription& room = (*game.rooms)[0];
    room.physics = true;
    // No gravity, and no frame is stepped between the setters and the write, so the body still has
    // the values it was given.
    room.gravityX = 0;
    room.gravityY = 0;
    room.pixToMeters = 0.1f;
    ASSERT_TRUE(run.Start(game));
    CInstance* instance = Instance_FindById(100001);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->physicsObject, nullptr);
    const RValue ninety = RValue_MakeReal(90);
    const RValue fortyFive = RValue_MakeReal(45);
    // The values go in through the same service table the runner uses, in degrees, and have to
    // come back out in degrees.
    ASSERT_TRUE(Object_Services().physicsSet(instance, PHY_ROTATION, &ninety));
    ASSERT_TRUE(Object_Services().physicsSet(instance, PHY_ANGULAR_VELOCITY, &fortyFive));
    DebugDecoder in(Written([&](IBuffer* b) { Debug_WriteInstance(b, instance); }));
    // Field n starts at byte (n - 1) * 4, so skipping 224 bytes lands on field 57.
    in.Skip(224);
    EXPECT_EQ(in.U32(), 1u) << "phy_active";
    // Field 57 ended at 228; passing over field 58 reaches byte 232, where field 59 starts.
    in.Skip(4);
    EXPECT_NEAR(in.F32(), 45.0f, 1e-3f) << "phy_angular_velocity";
    // The last read ended at byte 236, and field 66 starts at 65 * 4 = 260, so 24 bytes are passed
    // over.
    in.Skip(260 - 236);
    EXPECT_NEAR(in.F32(), 90.0f, 1e-3f) << "phy_rotation";
    EXPECT_TRUE(in.ok());
}

}  // namespace debug_encodings_tests
