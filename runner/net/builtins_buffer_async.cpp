// buffer_save_async, buffer_load_async and the group built-ins, with the
// group options (kept for console platforms; only "accountindex" is ever
// changed back, by every group end).
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/value_convert.h"
#include "runner/data/buffer_table.h"
#include "runner/net/async_save_load.h"
#include "runner/vm/vm_error.h"

namespace {

// Connects the script functions for asynchronous buffer files to the save and load code, and keeps
// the group options. Saves and loads pass through StartAsync, which always asks to join a group;
// with none open, each becomes a request of its own. Beginning a group opens the shared pending
// group, later calls add entries to it, and ending it submits them as one request. Options are
// found by name in a table whose kind decides how the value is read and where it is stored.
enum class OptionKind { Text, ClearableText, Flag, TextList, Int, IntFlag };

struct GroupOption {
    const char* name;
    OptionKind kind;
    // Returned to the script once the value is stored: 1 for "subtitle", 0 for "savepadindex". An
    // unknown name also gives 0.
    int32_t result;
};

// A row's position is also its index into the stored values. Lookup stops at the first match, so
// names must be unique.
const GroupOption kOptions[] = {
    {"subtitle", OptionKind::Text, 1},
    {"slottitle", OptionKind::Text, 1},
    {"ps4_titleid", OptionKind::ClearableText, 1},
    {"ps4_fingerprint", OptionKind::ClearableText, 1},
    {"ps5_titleid", OptionKind::ClearableText, 1},
    {"ps5_fingerprint", OptionKind::ClearableText, 1},
    {"showdialog", OptionKind::Flag, 1},
    {"temprloc", OptionKind::TextList, 0},
    {"savepadindex", OptionKind::Int, 0},
    {"saveslotsize", OptionKind::Int, 0},
    {"vita_outofspace_msg", OptionKind::Int, 0},
    {"accountindex", OptionKind::Int, 0},
    {"ps_create_backup", OptionKind::Int, 0},
    {"ps5_nospace_dialog", OptionKind::IntFlag, 0},
    {"ps5_retrysavewhennospace", OptionKind::IntFlag, 0},
};
// Sizes the value arrays, so a new row gets its storage without further changes.
constexpr size_t kOptionCount = std::size(kOptions);

// The value kept per option, in the table's order.
struct OptionValues {
    // Every option has a slot in both arrays, but its kind decides which one is written.
    std::string text[kOptionCount];
    int32_t number[kOptionCount] = {};
    // One list shared by all TextList options; each call appends, and only a reset empties it.
    std::vector<std::string> tempLocations;
};
// Numbers start at 0, so "accountindex" reads 0 until it is set or a group end makes it -1.
OptionValues g_options;

// The match is exact and case-sensitive.
int32_t OptionIndex(const char* name) {
    for (size_t i = 0; i < kOptionCount; ++i) {
        if (std::strcmp(kOptions[i].name, name) == 0) return int32_t(i);
    }
    return -1;
}

// The index isn't checked, so the "accountindex" row must stay in the table; without it this would
// write at index -1.
void SetAccountIndexUnset() { g_options.number[OptionIndex("accountindex")] = -1; }

void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

// The buffer index of the first argument, unchecked against the table (the
// run-time functions raise "Illegal Buffer Index %d"); -1 after a raised
// argument error.
int32_t BufferIndexArgument(RValue* args, int argc) {
    return Arg_GetRefIndexChecked(args, argc, 0, int32_t(REF_BUFFER), 0, nullptr, true, false);
}

// buffer_save_async and buffer_load_async: (buffer, file name, offset,
// size), joining the group, files in "default" or the group's folder.
void StartAsync(RValue& result, int argc, RValue* args, decltype(&Buffer_SaveAsync) start) {
    // Set before the arguments are read, so the result is already -1 if reading one raises.
    SetReal(result, -1);
    const int32_t index = BufferIndexArgument(args, argc);
    const char* name = Arg_GetString(args, argc, 1);
    const int32_t offset = Arg_GetInt32(args, argc, 2);
    const int32_t size = Arg_GetInt32(args, argc, 3);
    // The null completion selects the default one. "default" counts only when no group is open;
    // inside a group the name given at its beginning applies, and the call answers -1 instead of a
    // request id.
    SetReal(result, start(index, name, offset, size, nullptr, nullptr, 0, true, "default"));
}

void BufferSaveAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    StartAsync(result, argc, args, Buffer_SaveAsync);
}

void BufferLoadAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    StartAsync(result, argc, args, Buffer_LoadAsync);
}

void BufferAsyncGroupBegin(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    BufferPendingGroup& group = Buffer_PendingGroup();
    if (group.open) {
        VM_RaiseError("only one buffer group at a time");
        return;
    }
    const char* name = Arg_GetString(args, argc, 0);
    // The name becomes a folder joined to file names with "/", so "a/b" is refused. An empty name
    // passes and makes the files use their plain names. The check precedes opening, so a refused
    // name leaves no group open.
    if (std::strpbrk(name, " \t\r\n\\/") != nullptr) {
        VM_RaiseError("Group name should not contain whitespace or slash characters.");
        return;
    }
    group.open = true;
    group.name = name;
}

void BufferAsyncGroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetReal(result, -1);
    BufferPendingGroup& group = Buffer_PendingGroup();
    if (!group.open) {
        VM_RaiseError("no matching buffer_group_begin");
        return;
    }
    // This refusal leaves the group open, so entries can still be added and the end called again.
    if (group.loads == nullptr && group.saves == nullptr) {
        VM_RaiseError("no content in group to save");
        return;
    }
    // The group closes before submitting: a refused load group raises.
    const bool save = group.loads == nullptr;
    // At most one list is filled, because joining with the other kind is refused. Taking the list
    // out of the group before the reset hands its entries to the submit alone.
    AsyncFileEntry* entries = save ? group.saves : group.loads;
    (save ? group.saves : group.loads) = nullptr;
    // A copy, since group refers to the shared pending group that the next line resets.
    const std::string name = group.name;
    Buffer_ResetPendingGroup();
    SetAccountIndexUnset();
    SetReal(result, AsyncSaveLoad_Submit(save, entries, name.c_str(), true, nullptr, nullptr, 0, false));
}

void BufferAsyncGroupOption(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    const RValue* nameValue = Arg_GetValue(args, argc, 0);
    // A name that isn't a string answers 0 without raising or storing anything.
    if (RValue_Kind(nameValue) != VALUE_STRING) return;
    const char* name = Arg_GetString(args, argc, 0);
    const int32_t index = OptionIndex(name);
    if (index < 0) {
        Core_OutputPrintf("unknown option %s passed to F_BUFFER_Async_Group_Option\n", name);
        return;
    }
    const GroupOption& option = kOptions[index];
    switch (option.kind) {
        case OptionKind::Text:
        case OptionKind::ClearableText: g_options.text[index] = Arg_GetString(args, argc, 1); break;
        case OptionKind::TextList: g_options.tempLocations.emplace_back(Arg_GetString(args, argc, 1)); break;
        case OptionKind::Flag:
        // Flags are stored as exactly 1 or 0, whatever number the script passed.
        case OptionKind::IntFlag: g_options.number[index] = Arg_GetBool(args, argc, 1) ? 1 : 0; break;
        case OptionKind::Int: g_options.number[index] = Arg_GetInt32(args, argc, 1); break;
    }
    SetReal(result, option.result);
}

const BuiltinRow kRows[] = {
    {"buffer_save_async", 4, BufferSaveAsync},
    {"buffer_load_async", 4, BufferLoadAsync},
    {"buffer_async_group_begin", 1, BufferAsyncGroupBegin},
    {"buffer_async_group_end", 0, BufferAsyncGroupEnd},
    {"buffer_async_group_option", 2, BufferAsyncGroupOption},
};

}  // namespace

// Replaces all values at once, which sets "accountindex" to 0, not to the -1 of a group end.
void AsyncSaveLoad_ResetOptions() { g_options = OptionValues{}; }

int32_t AsyncSaveLoad_IntOption(const char* name) {
    const int32_t index = OptionIndex(name);
    // Text options also read as 0 here, because only their text slot is ever written.
    return index >= 0 ? g_options.number[index] : 0;
}

std::span<const BuiltinRow> Builtins_BufferAsyncRows() { return kRows; }
