// The test library's side of the runner interface record: the initialise
// entry keeps a copy of the record, and every function below calls the
// runner through that copy, after the loader has returned, the way an
// extension does.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "runner/net/http_req_context.h"
#include "runner/vm/runner_interface.h"

extern "C" void extc_log(const ZQRunnerInterface* record, int n);

namespace {

ZQRunnerInterface g_record{};
uint64_t g_recordSize = 0;
int g_initialiseCalls = 0;

// What the HTTP completion saw.
std::string g_httpBody;
int g_httpCompletions = 0;
int g_httpStatus = 0;

int32_t HttpComplete(HTTP_REQ_CONTEXT* context, void*, int32_t* eventMap) {
    ++g_httpCompletions;
    g_httpStatus = context->httpStatus.load();
    const int32_t received = context->received.load();
    g_httpBody.assign(context->data != nullptr && received > 0 ? reinterpret_cast<const char*>(context->data) : "",
                      received > 0 ? size_t(received) : 0);
    *eventMap = -1;
    return 0;
}

}  // namespace

void ZQExtensionInitialise(const ZQRunnerInterface* record, uint64_t size) {
    ++g_initialiseCalls;
    g_recordSize = size;
    if (record != nullptr && size == sizeof g_record) std::memcpy(&g_record, record, sizeof g_record);
}

extern "C" {

void ext_record_reset() {
    g_record = ZQRunnerInterface{};
    g_recordSize = 0;
    g_initialiseCalls = 0;
}
int ext_initialise_calls() { return g_initialiseCalls; }
uint64_t ext_record_size() { return g_recordSize; }

// The slots of the copy that hold null.
int ext_record_null_slots() {
    void* slots[ZQ_RUNNER_INTERFACE_SLOTS];
    std::memcpy(slots, &g_record, sizeof slots);
    int nulls = 0;
    for (void* slot : slots) nulls += slot == nullptr ? 1 : 0;
    return nulls;
}

// Slot 0: the result of this format holds a percent sign.
void ext_trace_percent() { g_record.VM_Trace("%d%% of %s\n", 50, "the way"); }
void ext_trace_text(const char* text) { g_record.VM_Trace("%s", text); }
// Slot 1, called from the library's C code.
void ext_log_from_c(int n) { extc_log(&g_record, n); }

int ext_base64(const char* data, int64_t length, char* out, int64_t outSize) {
    return g_record.Base64Encode(data, length, out, outSize) ? 1 : 0;
}

int ext_array_length(const RValue* value) { return g_record.ArrayLength(value); }
double ext_option_number(const char* package, const char* option) {
    return g_record.ExtensionOptionNumber(package, option);
}
const char* ext_option_text(const char* package, const char* option) {
    return g_record.ExtensionOptionText(package, option);
}
void ext_option_value(RValue* result, const char* package, const char* option) {
    g_record.ExtensionOptionValue(result, package, option);
}
const char* ext_version(const char* package) { return g_record.ExtensionVersion(package); }
int ext_header_flag() { return g_record.HeaderFlag(); }

// Slots 47 and 45: {"id": "record", "value": value} posted as event number.
int ext_post_record_map(int number, double value) {
    const char* none = nullptr;
    const int32_t map = g_record.CreateDsMap(2, "id", 0.0, "record", "value", value, none);
    g_record.Async_PostEvent(map, number);
    return map;
}

// Slots 53, 47 and 46: a new buffer posted with the map {"id": "buffered"}.
int ext_post_with_buffer(int number, int* buffer) {
    *buffer = g_record.Buffer_Create(8, 1, 1);
    const int32_t map = g_record.CreateDsMap(1, "id", 0.0, "buffered");
    g_record.Async_PostEventWithBuffer(map, *buffer, number);
    return map;
}

// Slots 53, 52 and 51: count bytes written into a new buffer at offset 2
// and all its used bytes read back into out; the number read, or -1.
int ext_buffer_roundtrip(const char* bytes, int count, char* out, int room, int* index) {
    *index = g_record.Buffer_Create(count + 2, 0, 1);
    if (g_record.BufferFill(*index, 2, bytes, count, false, false) < 0) return -1;
    void* block = nullptr;
    int32_t size = 0;
    if (!g_record.BufferContents(*index, &block, &size)) return -1;
    const int copied = size < room ? size : room;
    if (block != nullptr) std::memcpy(out, block, size_t(copied));
    g_record.MemoryManager_FreeBlock(block);
    return copied;
}

// Slots 51 and 52 on an index that names no buffer.
int ext_buffer_bad(int index, int* fillResult) {
    const char byte = 'x';
    *fillResult = g_record.BufferFill(index, 0, &byte, 1, true, false);
    void* block = &g_recordSize;
    int32_t size = 99;
    const bool read = g_record.BufferContents(index, &block, &size);
    return read ? 1 : (block == nullptr && size == 0 ? 0 : 2);
}

// Slots 91 and 92.
int ext_struct_names(RValue* object, const char** names, int* count) {
    return g_record.StructMemberNames(object, names, count);
}
const RValue* ext_struct_member(RValue* object, const char* name) { return g_record.StructGetMember(object, name); }

// Slots 30 to 32.
int ext_find_script(const char* name) { return g_record.Script_FindByName(name); }
int ext_call_script(int id, CInstance* self, int argc, RValue* result, RValue* args) {
    return g_record.Script_Call(id, self, self, argc, result, args) ? 1 : 0;
}
int ext_find_function(const char* name, int* id) { return g_record.Function_FindByName(name, id) ? 1 : 0; }

// Slots 61 to 64, 67, 81 and 84.
int ext_file_exists(const char* path) { return g_record.LoadSave_FileExists(path) ? 1 : 0; }
int ext_save_file_exists(const char* name) { return g_record.LoadSave_SaveFileExists(name) ? 1 : 0; }
int ext_bundle_path(char* out, int64_t size, const char* name) { return g_record.BundlePath(out, size, name); }
int ext_save_path(char* out, int64_t size, const char* name) { return g_record.SavePath(out, size, name); }
void ext_allow_read_directory(const char* path) { g_record.AllowReadDirectory(path); }
int ext_read_directory_listed(const char* path) { return g_record.ReadDirectoryListed(path) ? 1 : 0; }
int ext_directory_exists(const char* path) { return g_record.DirectoryExists(path) ? 1 : 0; }
const char* ext_save_directory() { return g_record.Platform_GetSaveDirectory(); }

// Slot 33 with the completion above.
int ext_http_get(const char* url) {
    g_httpBody.clear();
    g_httpCompletions = 0;
    return g_record.HttpGet(url, HttpComplete, nullptr, nullptr);
}
int ext_http_completions() { return g_httpCompletions; }
int ext_http_status() { return g_httpStatus; }
const char* ext_http_body() { return g_httpBody.c_str(); }

// Slots 56 to 60, 66 and 72 to 74: a map holding a list (57) that holds a
// map (58) and an int64 (66); the nested structures freed through the outer
// map (59). Each step's result goes into results, in order.
void ext_nested_structures(int* outer, int* list, int* inner, int* results) {
    *outer = g_record.CreateDsMap(0);
    *list = g_record.DsListCreate();
    *inner = g_record.CreateDsMap(0);
    g_record.DsMapAddList(*outer, "list", *list);
    g_record.DsListAddMap(*list, *inner);
    g_record.DsListAddInt64(*list, 5);
    results[0] = g_record.DsMapAddInt64(*outer, "n", 3);
    results[1] = g_record.DsMapAddInt64(*outer, "n", 4);
    results[2] = g_record.DsMapAddBool(*outer, "yes", true);
    results[3] = g_record.DsMapAddBool(*outer, nullptr, true);
    g_record.DsMapAddValue(*outer, nullptr, nullptr);
    g_record.DsMapFreeNested(*outer);
}
void ext_free_list_nested(int list) { g_record.DsListFreeNested(list); }
void ext_destroy_map(int map) { g_record.DsMapDestroy(map); }
void ext_map_add_value(int map, const char* key, const RValue* value) { g_record.DsMapAddValue(map, key, value); }

// Slots 41 to 44: a lock made, taken twice (it is recursive), left and
// destroyed; destroying none does nothing.
int ext_mutex_cycle() {
    Mutex* mutex = g_record.MutexCreate("extest");
    if (mutex == nullptr) return 0;
    g_record.MutexLock(mutex);
    g_record.MutexLock(mutex);
    g_record.MutexUnlock(mutex);
    g_record.MutexUnlock(mutex);
    g_record.MutexDestroy(mutex);
    g_record.MutexDestroy(nullptr);
    return 1;
}

// Slots 4 to 7: a block grown with its bytes kept, a text copied, both freed.
int ext_memory_cycle() {
    char* block = static_cast<char*>(g_record.CodeMem_Alloc(4));
    if (block == nullptr || g_record.CodeMem_Alloc(-1) != nullptr) return 0;
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(g_record.CodeMem_Realloc(block, 64));
    char* copy = g_record.String_Duplicate(block);
    const bool same = copy != nullptr && std::strcmp(copy, "abc") == 0 && g_record.String_Duplicate(nullptr) == nullptr;
    g_record.MemoryManager_FreeBlock(copy);
    g_record.MemoryManager_FreeBlock(block);
    return same ? 1 : 0;
}

// Slot 2.
int ext_message_box(const char* text) { return g_record.Platform_MessageBox(text); }

// Slots 54 and 55.
int32_t* ext_extension_word() { return g_record.ExtensionWord; }
int32_t* ext_http_counter() { return g_record.HttpRequestCounter; }

}  // extern "C"

// The value signature (C++ names): the runner hands these its own values.

// Slots 75 to 80, 89 and 90: the result becomes a struct of seven members,
// "copy" a copy of the first argument.
void ext_struct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    g_record.StructCreate(&result);
    g_record.StructSetBool(&result, "flag", true);
    g_record.StructSetReal(&result, "ratio", 0.25);
    g_record.StructSetInt32(&result, "count", -7);
    if (argc > 0) g_record.StructSetValue(&result, "copy", args);
    g_record.StructSetString(&result, "label", "made natively");
    g_record.StructSetInt32Too(&result, "again", 12);
    g_record.StructSetInt64(&result, "big", int64_t(1) << 40);
}

// Slot 93 on the first argument; the result is 1 when it was a struct.
void ext_struct_arg(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue* object = g_record.StructArgument(args, 0);
    g_record.StructCreate(&result);
    g_record.StructSetBool(&result, "was_struct", object != nullptr);
}
