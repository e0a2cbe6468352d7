/* The runner interface record that native extension libraries receive once,
 * through their initialise entry, when the runner loads them: 100
 * pointer-sized slots, 98 runner functions and two data addresses (slots 54
 * and 55), in a fixed order that libraries are built against. The record is
 * filled on the loader's stack for each call: a library copies what it wants
 * to keep; the functions live for the whole run.
 *
 * This header is the one that extension libraries include; it compiles as C
 * and as C++ and pulls in no other runner header. Slots that take a lock say
 * so; every other slot belongs to the main thread.
 *
 * The entry a library exports (one name, whatever its result type):
 *     void ZQExtensionInitialise(const ZQRunnerInterface* record, uint64_t size);
 * as a C++ function, or under that plain name from a C library. size is 800. */
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
struct RValue;
struct CInstance;
struct ZQObjectBase;
struct HTTP_REQ_CONTEXT;
struct Mutex;
class IBuffer;
#else
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
typedef struct RValue RValue;
typedef struct CInstance CInstance;
typedef struct ZQObjectBase ZQObjectBase;
typedef struct HTTP_REQ_CONTEXT HTTP_REQ_CONTEXT;
typedef struct Mutex Mutex;
typedef struct IBuffer IBuffer;
#endif

/* The size the entry is called with. */
#define ZQ_RUNNER_INTERFACE_SIZE 800
/* The number of slots. */
#define ZQ_RUNNER_INTERFACE_SLOTS 100

/* A request's completion: builds the event's ds_map, stores its index through
 * eventMap and answers the asynchronous event number. */
typedef int32_t (*ZQHttpCompleteFn)(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap);
/* A request's clean-up: frees what the user record holds. */
typedef void (*ZQHttpCleanupFn)(HTTP_REQ_CONTEXT* context);

/* Argument lists (args, i) are a built-in's argument values and a position in
 * them; texts are NUL-terminated UTF-8. */
typedef struct ZQRunnerInterface {
    /* 0: printf-style; formats into 1024 bytes (longer text cut at a whole
     * UTF-8 character) and prints the text as it stands on the debug console. */
    void (*VM_Trace)(const char* format, ...);
    /* 1: printf-style; prints the whole formatted text on the output console. */
    void (*OutputLog)(const char* format, ...);
    /* 2: logs the text under the game's display name and shows it in a box
     * when the screen can be seen; from another thread it only logs. */
    int32_t (*Platform_MessageBox)(const char* text);
    /* 3: printf-style; raises a runtime error. */
    void (*VM_RaiseError)(const char* format, ...);
    /* 4-6: tracked memory: an uncleared block (null for a size below 0), a
     * reallocation, a free. */
    void* (*CodeMem_Alloc)(int32_t size);
    void* (*CodeMem_Realloc)(void* block, int32_t size);
    void (*MemoryManager_FreeBlock)(void* block);
    /* 7: a tracked copy of a text; null stays null. */
    char* (*String_Duplicate)(const char* text);
    /* 8-16: argument i read as a C type, raising the argument messages. */
    bool (*Arg_GetBool)(const RValue* args, int32_t i);
    float (*Arg_GetFloat)(const RValue* args, int32_t i);
    double (*Arg_GetReal)(const RValue* args, int32_t i);
    int32_t (*Arg_GetInt32)(const RValue* args, int32_t i);
    uint32_t (*Arg_GetUInt32)(const RValue* args, int32_t i);
    int64_t (*Arg_GetInt64)(const RValue* args, int32_t i);
    void* (*Arg_GetPointer)(const RValue* args, int32_t i);
    int64_t (*Arg_GetPointerOrNumber)(const RValue* args, int32_t i);
    const char* (*Arg_GetString)(const RValue* args, int32_t i);
    /* 17-22: a value converted. */
    bool (*RValue_ToBool)(const RValue* value);
    double (*ValueToReal)(const RValue* value);
    int64_t (*RValue_ToPointer)(const RValue* value);
    int64_t (*RValue_ToInt64)(const RValue* value);
    int32_t (*RValue_ToInt32)(const RValue* value);
    uint32_t (*RValue_Hash32)(const RValue* value);
    /* 23-24: array element store and read. */
    void (*Array_SetElement)(RValue* destination, const RValue* source, ZQObjectBase* self, int32_t index);
    bool (*Array_ReadElement)(RValue* result, RValue* value, ZQObjectBase* self, int32_t index, bool writeMode,
                              bool grow);
    /* 25-29: value assignment, kind, release, string and real-array making. */
    RValue* (*RValue_Copy)(RValue* destination, const RValue* source);
    uint32_t (*RValue_GetKind)(const RValue* value);
    void (*ValueRelease)(RValue* value);
    void (*Value_SetString)(RValue* value, const char* text);
    void (*RealArray)(RValue* value, int32_t count, const double* reals);
    /* 30-32: scripts and functions by name. */
    int32_t (*Script_FindByName)(const char* name);
    bool (*Script_Call)(int32_t script, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                        RValue* args);
    bool (*Function_FindByName)(const char* name, int32_t* id);
    /* 33-35: HTTP requests with the current connect time-out; the request id. */
    int32_t (*HttpGet)(const char* url, ZQHttpCompleteFn complete, ZQHttpCleanupFn cleanup, void* user);
    int32_t (*HttpPost)(const char* url, const char* form, ZQHttpCompleteFn complete, ZQHttpCleanupFn cleanup,
                        void* user);
    int32_t (*HttpRequest)(const char* url, const char* method, const char* headers, const uint8_t* body,
                           ZQHttpCompleteFn complete, ZQHttpCleanupFn cleanup, void* user, int32_t bodyLength);
    /* 36-38: sprites downloaded by URL: the completion and clean-up to hand
     * slot 33, and the request record they take. */
    int32_t (*SpriteDownloadComplete)(HTTP_REQ_CONTEXT* context, void* request, int32_t* eventMap);
    void (*SpriteFreeDownloadRequest)(HTTP_REQ_CONTEXT* context);
    void* (*SpriteNewDownloadRequest)(int32_t* sprite, int32_t originX, int32_t originY, int32_t imageCount,
                                      int32_t flags);
    /* 39-40: the runner's clock and sleep, in microseconds. */
    int64_t (*Platform_TimeMicroseconds)(void);
    void (*Platform_SleepMicroseconds)(int64_t microseconds);
    /* 41-44: named recursive locks. Any thread. */
    Mutex* (*MutexCreate)(const char* name);
    void (*MutexDestroy)(Mutex* mutex);
    void (*MutexLock)(Mutex* mutex);
    void (*MutexUnlock)(Mutex* mutex);
    /* 45-46: asynchronous events, under "HttpMutex". Any thread. */
    HTTP_REQ_CONTEXT* (*Async_PostEvent)(int32_t map, int32_t number);
    HTTP_REQ_CONTEXT* (*Async_PostEventWithBuffer)(int32_t map, int32_t buffer, int32_t number);
    /* 47-50: ds_maps, under "DsMutex". Any thread. */
    int32_t (*CreateDsMap)(int32_t count, ...);
    bool (*DsMapAddReal)(int32_t map, const char* key, double value);
    bool (*DsMapAddString)(int32_t map, const char* key, const char* value);
    bool (*DsMapAddInt64)(int32_t map, const char* key, int64_t value);
    /* 51-52: buffers, under "g_pBufferMutex". Any thread. */
    bool (*BufferContents)(int32_t buffer, void** block, int32_t* size);
    int32_t (*BufferFill)(int32_t buffer, int32_t offset, const void* data, int32_t size, bool grow, bool wrap);
    /* 53: a new buffer's index. */
    int32_t (*Buffer_Create)(int32_t size, int32_t kind, int32_t alignment);
    /* 54: a value of the library's own that the runner never reads. */
    int32_t* ExtensionWord;
    /* 55: the id the next HTTP request gets. */
    int32_t* HttpRequestCounter;
    /* 56-60: ds_lists and nesting. */
    int32_t (*DsListCreate)(void);
    void (*DsMapAddList)(int32_t map, const char* key, int32_t list);
    void (*DsListAddMap)(int32_t list, int32_t map);
    void (*DsMapFreeNested)(int32_t map);
    void (*DsListFreeNested)(int32_t list);
    /* 61-64: files of the program folder and the save area. */
    bool (*LoadSave_FileExists)(const char* path);
    bool (*BundlePath)(char* out, int64_t size, const char* name);
    bool (*LoadSave_SaveFileExists)(const char* name);
    bool (*SavePath)(char* out, int64_t size, const char* name);
    /* 65: standard base64 with its NUL; false, writing nothing, when outSize is
     * below 4 or outSize / 4 - 1 below the length's groups of three. */
    bool (*Base64Encode)(const void* data, int64_t length, char* out, int64_t outSize);
    /* 66: appends an int64 to a list. */
    void (*DsListAddInt64)(int32_t list, int64_t value);
    /* 67-70: the read and write allow-lists. Any thread. */
    void (*AllowReadDirectory)(const char* path);
    void (*AllowReadFile)(const char* path);
    void (*AllowWriteDirectory)(const char* path);
    void (*AllowWriteFile)(const char* path);
    /* 71: the script name of a value's kind. */
    const char* (*RValue_KindName)(const RValue* value);
    /* 72-74: ds_maps, under "DsMutex". */
    bool (*DsMapAddBool)(int32_t map, const char* key, bool value);
    void (*DsMapAddValue)(int32_t map, const char* key, const RValue* value);
    void (*DsMapDestroy)(int32_t map);
    /* 75-80: plain structs: made in a value (raw storage), members set. */
    void (*StructCreate)(RValue* value);
    void (*StructSetBool)(RValue* object, const char* name, bool value);
    void (*StructSetReal)(RValue* object, const char* name, double value);
    void (*StructSetInt32)(RValue* object, const char* name, int32_t value);
    void (*StructSetValue)(RValue* object, const char* name, const RValue* value);
    void (*StructSetString)(RValue* object, const char* name, const char* text);
    /* 81-84: allow-list tests and entries, and folders. Any thread. */
    bool (*ReadDirectoryListed)(const char* path);
    bool (*WritePathAllowed)(const char* path);
    void (*AllowReadEntry)(const char* path, bool directory);
    bool (*DirectoryExists)(const char* path);
    /* 85-87: a buffer by index (null for a bad or free one), its position and
     * data. */
    IBuffer* (*Buffer_FromIndex)(int32_t index);
    int32_t (*BufferPosition)(IBuffer* buffer);
    void* (*BufferAddress)(IBuffer* buffer);
    /* 88: the save-area folder. */
    const char* (*Platform_GetSaveDirectory)(void);
    /* 89-93: more struct members: int32 (as slot 78), int64, a member's value
     * record (null when absent), up to *count member names (count set to the
     * number written; the struct's member count answered), and an argument
     * that must be a struct (else raised, null). */
    void (*StructSetInt32Too)(RValue* object, const char* name, int32_t value);
    void (*StructSetInt64)(RValue* object, const char* name, int64_t value);
    RValue* (*StructGetMember)(RValue* object, const char* name);
    int32_t (*StructMemberNames)(RValue* object, const char** names, int32_t* count);
    RValue* (*StructArgument)(RValue* args, int32_t i);
    /* 94-96: an option of a package by names: the value, as text, as a real. */
    void (*ExtensionOptionValue)(RValue* result, const char* package, const char* option);
    const char* (*ExtensionOptionText)(const char* package, const char* option);
    double (*ExtensionOptionNumber)(const char* package, const char* option);
    /* 97: 1 when bit 16 of the game header's option word is set. */
    int32_t (*HeaderFlag)(void);
    /* 98: an array's length, -1 for any other value. */
    int32_t (*ArrayLength)(const RValue* value);
    /* 99: a package's version text ("" for none). */
    const char* (*ExtensionVersion)(const char* package);
} ZQRunnerInterface;

#ifdef __cplusplus
static_assert(sizeof(void*) == 8, "the record is laid out for 64-bit pointers");
static_assert(sizeof(ZQRunnerInterface) == ZQ_RUNNER_INTERFACE_SIZE, "the record is 800 bytes");
#define ZQ_SLOT_AT(member, slot) \
    static_assert(offsetof(ZQRunnerInterface, member) == 8 * (slot), #member " is slot " #slot)
ZQ_SLOT_AT(VM_Trace, 0);
ZQ_SLOT_AT(OutputLog, 1);
ZQ_SLOT_AT(Platform_MessageBox, 2);
ZQ_SLOT_AT(VM_RaiseError, 3);
ZQ_SLOT_AT(CodeMem_Alloc, 4);
ZQ_SLOT_AT(CodeMem_Realloc, 5);
ZQ_SLOT_AT(MemoryManager_FreeBlock, 6);
ZQ_SLOT_AT(String_Duplicate, 7);
ZQ_SLOT_AT(Arg_GetBool, 8);
ZQ_SLOT_AT(Arg_GetFloat, 9);
ZQ_SLOT_AT(Arg_GetReal, 10);
ZQ_SLOT_AT(Arg_GetInt32, 11);
ZQ_SLOT_AT(Arg_GetUInt32, 12);
ZQ_SLOT_AT(Arg_GetInt64, 13);
ZQ_SLOT_AT(Arg_GetPointer, 14);
ZQ_SLOT_AT(Arg_GetPointerOrNumber, 15);
ZQ_SLOT_AT(Arg_GetString, 16);
ZQ_SLOT_AT(RValue_ToBool, 17);
ZQ_SLOT_AT(ValueToReal, 18);
ZQ_SLOT_AT(RValue_ToPointer, 19);
ZQ_SLOT_AT(RValue_ToInt64, 20);
ZQ_SLOT_AT(RValue_ToInt32, 21);
ZQ_SLOT_AT(RValue_Hash32, 22);
ZQ_SLOT_AT(Array_SetElement, 23);
ZQ_SLOT_AT(Array_ReadElement, 24);
ZQ_SLOT_AT(RValue_Copy, 25);
ZQ_SLOT_AT(RValue_GetKind, 26);
ZQ_SLOT_AT(ValueRelease, 27);
ZQ_SLOT_AT(Value_SetString, 28);
ZQ_SLOT_AT(RealArray, 29);
ZQ_SLOT_AT(Script_FindByName, 30);
ZQ_SLOT_AT(Script_Call, 31);
ZQ_SLOT_AT(Function_FindByName, 32);
ZQ_SLOT_AT(HttpGet, 33);
ZQ_SLOT_AT(HttpPost, 34);
ZQ_SLOT_AT(HttpRequest, 35);
ZQ_SLOT_AT(SpriteDownloadComplete, 36);
ZQ_SLOT_AT(SpriteFreeDownloadRequest, 37);
ZQ_SLOT_AT(SpriteNewDownloadRequest, 38);
ZQ_SLOT_AT(Platform_TimeMicroseconds, 39);
ZQ_SLOT_AT(Platform_SleepMicroseconds, 40);
ZQ_SLOT_AT(MutexCreate, 41);
ZQ_SLOT_AT(MutexDestroy, 42);
ZQ_SLOT_AT(MutexLock, 43);
ZQ_SLOT_AT(MutexUnlock, 44);
ZQ_SLOT_AT(Async_PostEvent, 45);
ZQ_SLOT_AT(Async_PostEventWithBuffer, 46);
ZQ_SLOT_AT(CreateDsMap, 47);
ZQ_SLOT_AT(DsMapAddReal, 48);
ZQ_SLOT_AT(DsMapAddString, 49);
ZQ_SLOT_AT(DsMapAddInt64, 50);
ZQ_SLOT_AT(BufferContents, 51);
ZQ_SLOT_AT(BufferFill, 52);
ZQ_SLOT_AT(Buffer_Create, 53);
ZQ_SLOT_AT(ExtensionWord, 54);
ZQ_SLOT_AT(HttpRequestCounter, 55);
ZQ_SLOT_AT(DsListCreate, 56);
ZQ_SLOT_AT(DsMapAddList, 57);
ZQ_SLOT_AT(DsListAddMap, 58);
ZQ_SLOT_AT(DsMapFreeNested, 59);
ZQ_SLOT_AT(DsListFreeNested, 60);
ZQ_SLOT_AT(LoadSave_FileExists, 61);
ZQ_SLOT_AT(BundlePath, 62);
ZQ_SLOT_AT(LoadSave_SaveFileExists, 63);
ZQ_SLOT_AT(SavePath, 64);
ZQ_SLOT_AT(Base64Encode, 65);
ZQ_SLOT_AT(DsListAddInt64, 66);
ZQ_SLOT_AT(AllowReadDirectory, 67);
ZQ_SLOT_AT(AllowReadFile, 68);
ZQ_SLOT_AT(AllowWriteDirectory, 69);
ZQ_SLOT_AT(AllowWriteFile, 70);
ZQ_SLOT_AT(RValue_KindName, 71);
ZQ_SLOT_AT(DsMapAddBool, 72);
ZQ_SLOT_AT(DsMapAddValue, 73);
ZQ_SLOT_AT(DsMapDestroy, 74);
ZQ_SLOT_AT(StructCreate, 75);
ZQ_SLOT_AT(StructSetBool, 76);
ZQ_SLOT_AT(StructSetReal, 77);
ZQ_SLOT_AT(StructSetInt32, 78);
ZQ_SLOT_AT(StructSetValue, 79);
ZQ_SLOT_AT(StructSetString, 80);
ZQ_SLOT_AT(ReadDirectoryListed, 81);
ZQ_SLOT_AT(WritePathAllowed, 82);
ZQ_SLOT_AT(AllowReadEntry, 83);
ZQ_SLOT_AT(DirectoryExists, 84);
ZQ_SLOT_AT(Buffer_FromIndex, 85);
ZQ_SLOT_AT(BufferPosition, 86);
ZQ_SLOT_AT(BufferAddress, 87);
ZQ_SLOT_AT(Platform_GetSaveDirectory, 88);
ZQ_SLOT_AT(StructSetInt32Too, 89);
ZQ_SLOT_AT(StructSetInt64, 90);
ZQ_SLOT_AT(StructGetMember, 91);
ZQ_SLOT_AT(StructMemberNames, 92);
ZQ_SLOT_AT(StructArgument, 93);
ZQ_SLOT_AT(ExtensionOptionValue, 94);
ZQ_SLOT_AT(ExtensionOptionText, 95);
ZQ_SLOT_AT(ExtensionOptionNumber, 96);
ZQ_SLOT_AT(HeaderFlag, 97);
ZQ_SLOT_AT(ArrayLength, 98);
ZQ_SLOT_AT(ExtensionVersion, 99);
#undef ZQ_SLOT_AT
#else
_Static_assert(sizeof(ZQRunnerInterface) == ZQ_RUNNER_INTERFACE_SIZE, "the record is 800 bytes");
#endif
