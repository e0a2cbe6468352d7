// The runner interface record's slots and its filling. The landed runner
// functions go in as they are where their type is the slot's; the small
// functions here adapt the rest. Libraries are native code the runner
// trusts, but a null pointer or a bad index from one is answered, not
// followed.
#include "runner/extension/runner_record.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/base64.h"
#include "runner/core/log.h"
#include "runner/core/main_thread.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object.h"
#include "runner/core/platform.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_native.h"
#include "runner/data/file_exists.h"
#include "runner/data/file_support.h"
#include "runner/data/path_list.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/save_area.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_request.h"
#include "runner/vm/builtins_struct.h"
#include "runner/vm/console.h"
#include "runner/vm/extension_options.h"
#include "runner/vm/extension_package.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace {

// Fills the table of function pointers that a native library calls the runner through.
// RunnerRecord_Fill stores a runner function directly where its signature fits, and otherwise a
// small adapter that checks the library's pointers and indices, supplies arguments the slot lacks
// (source position, connect timeout, fixed switches) and forwards the call. The adapters keep no
// state of their own except what they read from g_hooks. They read it at call time, so hooks
// installed after the record was filled still take effect. Nothing locks g_hooks, so it has to be
// set before other threads use the record.
RunnerRecordHooks g_hooks{};
// Static storage keeps the address valid for the whole run, however long a library holds on to it.
int32_t g_extensionWord = 0;

// ---- Output, memory, arguments and values ----

void OutputLog(const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    // vsnprintf uses up the list it is given, so the measuring pass gets a copy and args stays
    // fresh for the writing pass.
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative length means the text could not be formatted; nothing is printed then, and va_end
    // below still runs.
    if (needed >= 0) {
        // One more byte for the terminator: "abc" measures 3 and needs a block of 4.
        const size_t size = size_t(needed) + 1;
        if (auto* block = static_cast<char*>(VN_ALLOC_UNCLEARED(size))) {
            std::vsnprintf(block, size, format, args);
            // The finished text goes out as an argument of "%s"; used as the format itself, a "%"
            // left in it would be read as a conversion.
            g_pOutputConsole->Output("%s", block);
            VN_FREE(block);
        }
    }
    va_end(args);
}

// A box waits for the player, which only the main thread may do; elsewhere
// the text goes to the log alone.
int32_t MessageBoxSlot(const char* text) {
    if (!Thread_IsMain() || g_hooks.messageBox == nullptr) {
        Log_Write(LogLevel::Warning, "extension", "message: %s", text != nullptr ? text : "");
        return 0;
    }
    // The hook receives the text as the library gave it, null included; only the log path above
    // replaces null with an empty text.
    return g_hooks.messageBox(text);
}

// A negative size would turn into a huge size_t (-1 becomes the largest value), so it is answered
// with null before the conversion. Zero is passed on.
void* AllocSlot(int32_t size) { return size < 0 ? nullptr : CodeMem_Alloc(size_t(size), __FILE__, __LINE__); }
void* ReallocSlot(void* block, int32_t size) {
    // On a negative size the old block is left untouched and still belongs to the caller, although
    // the answer is null.
    return size < 0 ? nullptr : CodeMem_Realloc(block, size_t(size), __FILE__, __LINE__);
}

// The record's readers take no count: the position itself must lie inside.
template <auto Reader>
auto ArgumentSlot(const RValue* args, int32_t i) {
    // The runner's readers want an argument count, so one is made up that just covers the
    // position: i = 2 passes a count of 3, and i = -1 passes 0. INT32_MAX is shut out because i +
    // 1 would overflow. The real number of arguments is unknown here, so the library must keep i
    // below the count it was called with.
    return Reader(args, i >= 0 && i < INT32_MAX ? i + 1 : 0, i);
}

double ValueToReal(const RValue* value) {
    if (value == nullptr) return 0.0;
    // A plain real is read straight from the value; the other kinds go through the general
    // conversion.
    return RValue_Kind(value) == VALUE_REAL ? value->real : RValue_ToReal(value);
}

uint32_t KindSlot(const RValue* value) { return value != nullptr ? RValue_Kind(value) : VALUE_UNDEFINED; }

void ReleaseSlot(RValue* value) {
    if (value == nullptr) return;
    RValue_Free(value);
    // Freeing alone would leave the old kind and contents in the library's variable; setting it to
    // undefined means a later read finds a valid, empty value.
    RValue_InitUndefined(value);
}

void RealArraySlot(RValue* value, int32_t count, const double* reals) {
    if (value == nullptr) return;
    // Without source numbers the count is forced to 0, so a null pointer is never paired with a
    // length to read.
    Array_FromReals(value, reals, reals != nullptr ? count : 0);
}

// ---- HTTP and sprite downloads ----

int32_t HttpGetSlot(const char* url, HttpCompleteFn complete, HttpCleanupFn cleanup, void* user) {
    // On this path neither complete nor cleanup is called, so whatever user points to remains the
    // library's to release. The same holds for the other two request slots.
    if (url == nullptr) return -1;
    return LoadSave_HttpGet(url, complete, cleanup, user, HttpReq_GetConnectTimeout());
}

int32_t HttpPostSlot(const char* url, const char* form, HttpCompleteFn complete, HttpCleanupFn cleanup, void* user) {
    if (url == nullptr) return -1;
    return LoadSave_HttpPostString(url, form != nullptr ? form : "", complete, cleanup, user,
                                   HttpReq_GetConnectTimeout());
}

int32_t HttpRequestSlot(const char* url, const char* method, const char* headers, const uint8_t* body,
                        HttpCompleteFn complete, HttpCleanupFn cleanup, void* user, int32_t bodyLength) {
    if (url == nullptr) return -1;
    // Gives a missing body a non-null address; being static, it outlives this call.
    static const uint8_t kEmpty[1] = {0};
    if (body == nullptr) {
        body = kEmpty;
        // The library's own length is dropped together with the null body, as it could be larger
        // than the one byte of kEmpty.
        bodyLength = 0;
    }
    return LoadSave_HttpRequest(url, method != nullptr ? method : "GET", headers != nullptr ? headers : "", body,
                                complete, cleanup, user, HttpReq_GetConnectTimeout(), bodyLength, false);
}

int32_t SpriteCompleteSlot(HTTP_REQ_CONTEXT* context, void* request, int32_t* eventMap) {
    // The request pointer is not checked here and reaches the hook as given; the context and the
    // map must be non-null.
    if (g_hooks.spriteDownloadComplete == nullptr || context == nullptr || eventMap == nullptr) return -1;
    return g_hooks.spriteDownloadComplete(context, request, eventMap);
}

void SpriteFreeSlot(HTTP_REQ_CONTEXT* context) {
    if (g_hooks.spriteFreeDownloadRequest != nullptr && context != nullptr) g_hooks.spriteFreeDownloadRequest(context);
}

void* SpriteRequestSlot(int32_t* sprite, int32_t originX, int32_t originY, int32_t imageCount, int32_t flags) {
    if (g_hooks.spriteNewDownloadRequest == nullptr) {
        // Without a hook the output is still written, so the library does not go on with whatever
        // number its variable held before.
        if (sprite != nullptr) *sprite = -1;
        return nullptr;
    }
    return g_hooks.spriteNewDownloadRequest(sprite, originX, originY, imageCount, flags);
}

// ---- Clock and locks ----

void SleepSlot(int64_t microseconds) { Platform_SleepMicroseconds(microseconds, false); }

Mutex* MutexCreateSlot(const char* name) {
    // The object is made on the heap because the library holds only a pointer. It lives until
    // MutexDestroySlot deletes it, which relies on Mutex_Create returning the same object it was
    // given.
    auto* mutex = new Mutex();
    return Mutex_Create(mutex, name);
}

void MutexDestroySlot(Mutex* mutex) {
    if (mutex == nullptr) return;
    // The lock is shut down before its memory goes. No thread may hold it or wait for it at this
    // point, and the pointer is dead afterwards.
    Mutex_Destroy(mutex);
    delete mutex;
}

void MutexLockSlot(Mutex* mutex) {
    if (mutex != nullptr) Mutex_Lock(mutex);
}

void MutexUnlockSlot(Mutex* mutex) {
    if (mutex != nullptr) Mutex_Unlock(mutex);
}

// ---- Buffers ----

bool BufferContentsSlot(int32_t index, void** block, int32_t* size) {
    if (block == nullptr || size == nullptr) return false;
    *block = nullptr;
    *size = 0;
    // Held until return, so the buffer found below cannot be changed or removed, by code that
    // takes the same lock, while its bytes are copied.
    BufferMutexGuard hold;
    const IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) return false;
    // The copy is bounded by the storage as well as by the used count: with usedSize 100 and size
    // 64, only 64 bytes are read.
    const uint32_t used = std::min(buffer->usedSize, buffer->size);
    if (used > 0 && buffer->data != nullptr) {
        void* copy = VN_ALLOC_UNCLEARED(used);
        if (copy == nullptr) return false;
        std::memcpy(copy, buffer->data, used);
        *block = copy;
        *size = int32_t(used);
    }
    return true;
}

int32_t BufferFillSlot(int32_t index, int32_t offset, const void* data, int32_t size, bool grow, bool wrap) {
    // The lock covers both the lookup and the copy, so the buffer found by index is the one
    // written to.
    BufferMutexGuard hold;
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr || data == nullptr || size <= 0) return -1;
    return Buffer_CopyFromMemory(buffer, data, size, 0, size, offset, grow, wrap, false);
}

int32_t BufferPositionSlot(IBuffer* buffer) { return buffer != nullptr ? int32_t(buffer->position) : 0; }
// The buffer's live storage, unlike the copy from BufferContentsSlot. No lock is taken, so the
// address is good only while the buffer exists and keeps that storage.
void* BufferAddressSlot(IBuffer* buffer) { return buffer != nullptr ? buffer->data : nullptr; }

// ---- Files and paths ----

bool BundlePathSlot(char* out, int64_t size, const char* name) {
    if (out == nullptr || size <= 0 || name == nullptr) return false;
    // The size is known to be positive here, so the cast keeps its value. A mapping that reports
    // success but leaves an empty path counts as a failure.
    return LoadSave_MapToBundlePath(out, size_t(size), name) == 0 && out[0] != '\0';
}

bool SavePathSlot(char* out, int64_t size, const char* name) {
    if (out == nullptr || size <= 0 || name == nullptr) return false;
    return LoadSave_MapToSavePath(out, size_t(size), name) == 0 && out[0] != '\0';
}

// The size check comes before any write, so that a short output is left as
// the library gave it.
bool Base64Slot(const void* data, int64_t length, char* out, int64_t outSize) {
    if (out == nullptr || length < 0 || (data == nullptr && length > 0)) return false;
    // Counts 3-byte groups, rounding up. Dividing first and adding the remainder's group avoids
    // the overflow that length + 2 could cause near the largest value.
    const int64_t groups = length / 3 + (length % 3 != 0 ? 1 : 0);
    // Asks for one 4-character unit beyond the encoded text, which leaves room for a terminator.
    // Length 4 makes 2 groups, so outSize must be at least 12: 12 / 4 - 1 is 2, while 11 gives 1
    // and is refused. Dividing outSize keeps groups from being multiplied past the range.
    if (outSize < 4 || outSize / 4 - 1 < groups) return false;
    return Base64_Encode(data, length, out, outSize);
}

bool DirectoryExistsSlot(const char* path) { return path != nullptr && File_DirectoryExists(path) != 0; }

// ---- Structs ----

ZQObjectBase* StructOf(RValue* value) {
    return value != nullptr && RValue_Kind(value) == VALUE_OBJECT ? value->obj : nullptr;
}

void StructCreateSlot(RValue* value) {
    if (value != nullptr) Value_NewScriptStruct(value);
}

// One member setter per value type, through the object's by-name adders.
template <typename T, RValue* (ZQObjectBase::*Add)(const char*, T, uint32_t)>
void StructSetSlot(RValue* object, const char* name, T value) {
    // T must match the adder's parameter type exactly, or the instantiation in RunnerRecord_Fill
    // does not compile.
    if (ZQObjectBase* target = StructOf(object); target != nullptr && name != nullptr) (target->*Add)(name, value, 0);
}

void StructSetStringSlot(RValue* object, const char* name, const char* text) {
    if (ZQObjectBase* target = StructOf(object); target != nullptr && name != nullptr) {
        // A null text is stored as an empty string, so the member exists afterwards;
        // StructSetValueSlot instead ignores a null value and adds nothing.
        target->AddStringByName(name, text != nullptr ? text : "", 0);
    }
}

void StructSetValueSlot(RValue* object, const char* name, const RValue* value) {
    if (ZQObjectBase* target = StructOf(object); target != nullptr && name != nullptr && value != nullptr) {
        target->AddRValueByName(name, value, 0);
    }
}

RValue* StructGetMemberSlot(RValue* object, const char* name) {
    ZQObjectBase* target = StructOf(object);
    if (target == nullptr || name == nullptr) return nullptr;
    RValue* member = target->FindMemberByName(name);
    // A member that is present but unset is reported like a missing one. The pointer is passed on
    // as found, with no copy made for the library to free.
    return member != nullptr && RValue_Kind(member) != VALUE_UNSET ? member : nullptr;
}

// Count is the room in names on entry and the number written on return, while the result is the
// full number of members. With 5 members and a count of 3, three names are written, count stays 3
// and the result is 5. A call with null names sets count to 0, so a library that asks for the
// total first must set count again before the second call.
int32_t StructMemberNamesSlot(RValue* object, const char** names, int32_t* count) {
    std::vector<const char*> all;
    Struct_CollectMemberNames(StructOf(object), &all);
    // A negative count is taken as no room, and without a count nothing is written, as the size of
    // names is then unknown.
    const int32_t room = names != nullptr && count != nullptr ? std::max(*count, 0) : 0;
    const int32_t written = std::min(room, int32_t(all.size()));
    for (int32_t i = 0; i < written; ++i) names[i] = all[size_t(i)];
    if (count != nullptr) *count = written;
    return int32_t(all.size());
}

RValue* StructArgumentSlot(RValue* args, int32_t i) {
    RValue* value = args != nullptr && i >= 0 ? &args[i] : nullptr;
    if (value != nullptr && RValue_Kind(value) == VALUE_OBJECT) return value;
    // Gives the error text a kind to name when there is no value to look at, because args is null
    // or i is negative.
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    // The message counts arguments from 1, so position 0 is reported as argument 1.
    VM_RaiseError("%s argument %d incorrect type (%s) expecting a struct (object)", Value_CurrentFunctionName(),
                  i + 1, RValue_KindName(value != nullptr ? value : &undefined));
    return nullptr;
}

// ---- Packages and the header ----

const char* ExtensionVersionSlot(const char* name) {
    const CExtensionPackage* package = name != nullptr ? Extension_Package(Extension_FindPackage(name)) : nullptr;
    // The text belongs to the package, so it must not be freed and lasts only as long as the
    // package keeps that string.
    return package != nullptr ? package->version.c_str() : "";
}

int32_t HeaderFlagSlot() { return GameFile_Header().extensionSwitch ? 1 : 0; }

}  // namespace

void RunnerRecord_SetHooks(const RunnerRecordHooks& hooks) { g_hooks = hooks; }

const RunnerRecordHooks& RunnerRecord_Hooks() { return g_hooks; }

int32_t* RunnerRecord_ExtensionWord() { return &g_extensionWord; }

// The record must be non-null. Slots are assigned by name, so their place comes from the struct's
// declaration and not from the order of these lines.
void RunnerRecord_Fill(ZQRunnerInterface* r) {
    r->VM_Trace = VM_Trace;
    r->OutputLog = OutputLog;
    r->Platform_MessageBox = MessageBoxSlot;
    r->VM_RaiseError = VM_RaiseError;
    r->CodeMem_Alloc = AllocSlot;
    r->CodeMem_Realloc = ReallocSlot;
    r->MemoryManager_FreeBlock = MemoryManager_FreeBlock;
    r->String_Duplicate = String_Duplicate;
    // Each instantiation is a separate plain function with the reader built in, which is how one
    // template can fill slots of different result types.
    r->Arg_GetBool = ArgumentSlot<Arg_GetBool>;
    r->Arg_GetFloat = ArgumentSlot<Arg_GetFloat>;
    r->Arg_GetReal = ArgumentSlot<Arg_GetReal>;
    r->Arg_GetInt32 = ArgumentSlot<Arg_GetInt32>;
    r->Arg_GetUInt32 = ArgumentSlot<Arg_GetUInt32>;
    r->Arg_GetInt64 = ArgumentSlot<Arg_GetInt64>;
    r->Arg_GetPointer = ArgumentSlot<Arg_GetPointer>;
    r->Arg_GetPointerOrNumber = ArgumentSlot<Arg_GetPointerOrNumber>;
    r->Arg_GetString = ArgumentSlot<Arg_GetString>;
    r->RValue_ToBool = RValue_ToBool;
    r->ValueToReal = ValueToReal;
    r->RValue_ToPointer = RValue_ToPointer;
    r->RValue_ToInt64 = RValue_ToInt64;
    r->RValue_ToInt32 = RValue_ToInt32;
    r->RValue_Hash32 = RValue_Hash32;
    r->Array_SetElement = Array_SetElement;
    r->Array_ReadElement = Array_ReadElement;
    r->RValue_Copy = RValue_Copy;
    r->RValue_GetKind = KindSlot;
    r->ValueRelease = ReleaseSlot;
    r->Value_SetString = Value_SetString;
    r->RealArray = RealArraySlot;
    r->Script_FindByName = Script_FindByName;
    r->Script_Call = Script_Call;
    r->Function_FindByName = Function_FindByName;
    r->HttpGet = HttpGetSlot;
    r->HttpPost = HttpPostSlot;
    r->HttpRequest = HttpRequestSlot;
    r->SpriteDownloadComplete = SpriteCompleteSlot;
    r->SpriteFreeDownloadRequest = SpriteFreeSlot;
    r->SpriteNewDownloadRequest = SpriteRequestSlot;
    r->Platform_TimeMicroseconds = Platform_TimeMicroseconds;
    r->Platform_SleepMicroseconds = SleepSlot;
    r->MutexCreate = MutexCreateSlot;
    r->MutexDestroy = MutexDestroySlot;
    r->MutexLock = MutexLockSlot;
    r->MutexUnlock = MutexUnlockSlot;
    r->Async_PostEvent = Async_PostEvent;
    r->Async_PostEventWithBuffer = Async_PostEventWithBuffer;
    r->CreateDsMap = CreateDsMap;
    r->DsMapAddReal = DsMapAddReal;
    r->DsMapAddString = DsMapAddString;
    r->DsMapAddInt64 = DsMapAddInt64;
    r->BufferContents = BufferContentsSlot;
    r->BufferFill = BufferFillSlot;
    r->Buffer_Create = Buffer_Create;
    // This slot and the next hold addresses of numbers, not functions; a library reads or writes
    // through them without a call.
    r->ExtensionWord = &g_extensionWord;
    r->HttpRequestCounter = HttpRequests_IdCounter();
    r->DsListCreate = DsListCreate;
    r->DsMapAddList = DsMapAddList;
    r->DsListAddMap = DsListAddMap;
    r->DsMapFreeNested = DsMapFreeNested;
    r->DsListFreeNested = DsListFreeNested;
    r->LoadSave_FileExists = LoadSave_FileExists;
    r->BundlePath = BundlePathSlot;
    r->LoadSave_SaveFileExists = LoadSave_SaveFileExists;
    r->SavePath = SavePathSlot;
    r->Base64Encode = Base64Slot;
    r->DsListAddInt64 = DsListAddInt64;
    r->AllowReadDirectory = AllowList_AddReadFolder;
    r->AllowReadFile = AllowList_AddReadFile;
    r->AllowWriteDirectory = AllowList_AddWriteFolder;
    r->AllowWriteFile = AllowList_AddWriteFile;
    r->RValue_KindName = RValue_KindName;
    r->DsMapAddBool = DsMapAddBool;
    r->DsMapAddValue = DsMapAddValue;
    r->DsMapDestroy = DsMapDestroy;
    r->StructCreate = StructCreateSlot;
    r->StructSetBool = StructSetSlot<bool, &ZQObjectBase::AddBoolByName>;
    r->StructSetReal = StructSetSlot<double, &ZQObjectBase::AddRealByName>;
    r->StructSetInt32 = StructSetSlot<int32_t, &ZQObjectBase::AddIntByName>;
    r->StructSetValue = StructSetValueSlot;
    r->StructSetString = StructSetStringSlot;
    r->ReadDirectoryListed = AllowList_ReadFolderMatches;
    r->WritePathAllowed = AllowList_WriteMatches;
    r->AllowReadEntry = AllowList_AddRead;
    r->DirectoryExists = DirectoryExistsSlot;
    // Gives the IBuffer pointer that the next two slots take, while BufferContents and BufferFill
    // work from the index.
    r->Buffer_FromIndex = Buffer_FromIndex;
    r->BufferPosition = BufferPositionSlot;
    r->BufferAddress = BufferAddressSlot;
    r->Platform_GetSaveDirectory = Platform_GetSaveDirectory;
    // The same instantiation as StructSetInt32, so both slots behave alike.
    r->StructSetInt32Too = StructSetSlot<int32_t, &ZQObjectBase::AddIntByName>;
    r->StructSetInt64 = StructSetSlot<int64_t, &ZQObjectBase::AddInt64ByName>;
    r->StructGetMember = StructGetMemberSlot;
    r->StructMemberNames = StructMemberNamesSlot;
    r->StructArgument = StructArgumentSlot;
    r->ExtensionOptionValue = Extension_GetOptionByName;
    r->ExtensionOptionText = Extension_GetOptionByNameText;
    r->ExtensionOptionNumber = Extension_GetOptionByNameReal;
    r->HeaderFlag = HeaderFlagSlot;
    r->ArrayLength = Array_Length;
    r->ExtensionVersion = ExtensionVersionSlot;
}
