// The binary and text file tables and their built-ins. Each open file is a
// buffered handle held in one of two fixed tables of 32 slots (ids 1 to 31);
// its bytes reach the disk only when it is closed.
#include "runner/data/builtins_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/data/file_exists.h"
#include "runner/data/file_support.h"
#include "runner/data/load_save_file.h"
#include "runner/data/save_paths.h"

namespace {

// Script built-ins open, read, write and close files here through small integer ids. An open call
// picks a free slot, resolves the name to a path, gets a LoadSaveFile handle and stores it. Later
// calls look the slot up again by its id and work on that handle. The close calls hand the handle
// to LoadSave_FileClose and reset the slot, which frees the id. The binary and text tables are
// separate, so one id can name a binary and a text file at the same time.
constexpr int32_t kSlots = 32;
// Size of the stack buffers that receive a mapped path as a C string, so the terminating zero has
// to fit as well.
constexpr size_t kPathSize = 1024;

// A binary slot is free or taken by its open flag, not by its handle. file_bin_open sets the two
// together, and assigning a fresh slot clears them together.
struct BinaryFileSlot {
    bool open = false;
    // Holds the mapped path, not the script's name, so that file_bin_rewrite can open the same
    // file again.
    std::string name;
    int32_t mode = 0;  // 0 read, 1 write, 2 read and write, or what file_bin_open was given
    // The slot owns the handle. LoadSave_FileClose takes it over by move, while resetting the slot
    // merely destroys it.
    std::unique_ptr<LoadSaveFile> handle;
};

// The mode doubles as the in-use mark of a text slot. Files opened for append are stored as
// kTextWrite, and files made from a string as kTextRead.
enum TextMode : int32_t { kTextFree = 0, kTextRead = 1, kTextWrite = 2 };

struct TextFileSlot {
    int32_t mode = kTextFree;
    std::string name;
    std::unique_ptr<LoadSaveFile> handle;
};

// Both tables are indexed directly by id, so entry 0 exists but is never handed out.
BinaryFileSlot g_binary[kSlots];
TextFileSlot g_text[kSlots];

void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

// Accepts 1 to 31; 0, negative ids and 32 fail. Callers put this test first in their condition, so
// a bad id from a script never indexes a table.
bool InRange(int32_t id) { return id >= 1 && id < kSlots; }

// The first free id of a table, or -1 after raising the maximum error.
template <typename Slot, typename IsFree>
int32_t FindFreeId(Slot (&table)[kSlots], IsFree isFree) {
    // The lowest free id wins, so a closed id is soon used again: with 1 and 3 taken, the next
    // open gets 2.
    for (int32_t id = 1; id < kSlots; ++id) {
        if (isFree(table[id])) return id;
    }
    // Reached when all 31 usable slots are taken. Callers must test for the negative id before
    // they index the table with it.
    Core_RaiseError("Cannot open another file (maximum exceeded).");
    return -1;
}
int32_t FreeBinaryId() {
    return FindFreeId(g_binary, [](const BinaryFileSlot& slot) { return !slot.open; });
}
int32_t FreeTextId() {
    return FindFreeId(g_text, [](const TextFileSlot& slot) { return slot.mode == kTextFree; });
}

// Returns a string because the buffer is gone once the call ends.
std::string SavePath(const char* name) {
    char path[kPathSize];
    LoadSave_MapToSavePath(path, sizeof path, name);
    return path;
}
std::string BundlePath(const char* name) {
    char path[kPathSize];
    LoadSave_MapToBundlePath(path, sizeof path, name);
    return path;
}

// The path a read of the name uses: the save area's file, else the
// bundle's, else "" (with found false).
std::string ReadPath(const char* name, bool* found) {
    *found = true;
    // The save area is asked first, so a file saved by the game hides a bundled file of the same
    // name.
    if (LoadSave_SaveFileExists(name)) return SavePath(name);
    if (LoadSave_FileExists(name)) return BundlePath(name);
    *found = false;
    return {};
}

// The open binary slot of the id argument, or null after raising.
BinaryFileSlot* OpenBinary(int argc, RValue* args) {
    const int32_t id = Arg_GetInt32(args, argc, 0);
    // The order matters: the table is read only once the id is known to be in range.
    if (!InRange(id) || !g_binary[id].open) {
        Core_RaiseError("File is not opened.");
        return nullptr;
    }
    // Points into the static table, so the caller must not keep using the slot's handle after the
    // slot is closed or reset.
    return &g_binary[id];
}

// The text slot of the id argument when open in the mode, else null after
// raising the mode's message.
LoadSaveFile* OpenText(int argc, RValue* args, int32_t mode) {
    const int32_t id = Arg_GetInt32(args, argc, 0);
    // The mode must match exactly: a file opened for writing or appending cannot be read, and one
    // opened for reading cannot be written. A free slot fails too, because callers ask for
    // kTextRead or kTextWrite.
    if (!InRange(id) || g_text[id].mode != mode) {
        Core_RaiseError(mode == kTextRead ? "File is not opened for reading." : "File not opened for writing.");
        return nullptr;
    }
    // The slot keeps ownership; the caller borrows the pointer for the length of one built-in.
    return g_text[id].handle.get();
}

// The slot is filled only after the handle has been opened, so a failed open leaves the id free
// for the next call.
void FileBinOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set first so that each early return below answers -1.
    SetReal(result, -1);
    const char* name = Arg_GetString(args, argc, 0);
    const int32_t mode = Arg_GetInt32(args, argc, 1);
    const int32_t id = FreeBinaryId();
    if (id < 0) return;
    bool found = false;
    std::string path = ReadPath(name, &found);
    // A name found in neither place maps to the save area, which is where a new file belongs.
    if (!found) path = SavePath(name);
    // Folders are prepared only for modes that may write; a plain read creates nothing.
    if (mode != 0) Support_CreateDirectoriesForFile(path.c_str());
    // Mode 0 opens with "rb", 1 with "wb" and any other number with "rw". The number is stored as
    // given, so a file opened with mode 3 gets an id, but the byte read and write built-ins do not
    // act on it.
    std::unique_ptr<LoadSaveFile> handle = LoadSave_FileOpen(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    if (handle == nullptr) {
        Core_OutputPrintf("Error opening binary file %s\n", name);
        return;
    }
    BinaryFileSlot& slot = g_binary[id];
    slot.name = path;
    slot.mode = mode;
    slot.open = true;
    slot.handle = std::move(handle);
    SetReal(result, id);
}

// Starts the file afresh under the same id by opening the stored path again with a write mode.
void FileBinRewrite(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t id = Arg_GetInt32(args, argc, 0);
    if (!InRange(id) || !g_binary[id].open) {
        Core_RaiseError("Trying to rewrite unopened file.");
        return;
    }
    BinaryFileSlot& slot = g_binary[id];
    // The old handle is closed before the path is opened again, so two handles never hold the same
    // file at once.
    LoadSave_FileClose(std::move(slot.handle));
    slot.handle = LoadSave_FileOpen(slot.name.c_str(), "wb+");
    // From here on bytes can be written but file_bin_read_byte raises its error, whatever mode the
    // file was first opened with.
    slot.mode = 1;
}

// Answers 1 when LoadSave_FileClose reports success, and 0 when it does not or when the id is not
// open.
void FileBinClose(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    const int32_t id = Arg_GetInt32(args, argc, 0);
    if (!InRange(id) || !g_binary[id].open) {
        Core_RaiseError("Trying to close unopened file.");
        return;
    }
    BinaryFileSlot& slot = g_binary[id];
    const bool written = LoadSave_FileClose(std::move(slot.handle));
    // Clears the flag, path and mode along with the moved-out handle. This happens even when the
    // close reported failure, so the id is free again either way.
    slot = BinaryFileSlot{};
    SetReal(result, written ? 1 : 0);
}

// With a bad id the error is raised and the result stays as it was passed in.
void FileBinPosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (BinaryFileSlot* slot = OpenBinary(argc, args)) SetReal(result, LoadSave_FileTell(slot->handle.get()));
}

void FileBinSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    BinaryFileSlot* slot = OpenBinary(argc, args);
    if (slot == nullptr) return;
    LoadSaveFile* file = slot->handle.get();
    // The size is what the seek to the end answers, so the position has to be saved before and
    // restored after. For a 10-byte file at position 4 the calls give 4, then 10, and the last
    // seek goes back to 4.
    const int32_t position = LoadSave_FileTell(file);
    const int32_t size = LoadSave_FileSeek(file, 0, 2);
    LoadSave_FileSeek(file, position, 0);
    SetReal(result, size);
}

void FileBinSeek(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    BinaryFileSlot* slot = OpenBinary(argc, args);
    if (slot == nullptr) return;
    // Origin 0 counts the offset from the start of the file, not from the current position.
    LoadSave_FileSeek(slot->handle.get(), Arg_GetInt32(args, argc, 1), 0);
}

void FileBinReadByte(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    BinaryFileSlot* slot = OpenBinary(argc, args);
    if (slot == nullptr) return;
    SetReal(result, 0);
    uint8_t byte = 0;
    // The mode is tested before the read, so a file open only for writing is not touched. It ends
    // in the same error as a read that delivers no byte, with the result already set to 0.
    if ((slot->mode == 0 || slot->mode == 2) && LoadSave_FileRead(&byte, 1, 1, slot->handle.get()) == 1) {
        SetReal(result, byte);
        return;
    }
    Core_RaiseError("Error reading byte.");
}

void FileBinWriteByte(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    BinaryFileSlot* slot = OpenBinary(argc, args);
    if (slot == nullptr) return;
    // The cast keeps the low eight bits: 256 is written as 0, 257 as 1 and -1 as 255.
    const auto byte = static_cast<uint8_t>(Arg_GetInt32(args, argc, 1));
    // Unlike the read, a mode that does not allow writing raises nothing; the byte is dropped.
    if (slot->mode == 1 || slot->mode == 2) LoadSave_FileWrite(&byte, 1, 1, slot->handle.get());
}

// Puts an open handle into a text slot and answers the id as the result.
void TakeTextSlot(RValue& result, int32_t id, std::string name, int32_t mode,
                  std::unique_ptr<LoadSaveFile> handle) {
    TextFileSlot& slot = g_text[id];
    slot.name = std::move(name);
    // Setting the mode is what marks the slot as taken, so the open built-ins call this only after
    // their last early return.
    slot.mode = mode;
    slot.handle = std::move(handle);
    SetReal(result, id);
}

void FileTextOpenRead(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    const char* name = Arg_GetString(args, argc, 0);
    const int32_t id = FreeTextId();
    if (id < 0) return;
    bool found = false;
    std::string path = ReadPath(name, &found);
    // A missing file is logged and answered with -1; no error is raised, so the script can test
    // the id.
    if (!found) {
        Core_OutputPrintf("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    std::unique_ptr<LoadSaveFile> handle = LoadSave_FileOpen(path.c_str(), "rt");
    if (handle == nullptr) {
        Core_OutputPrintf("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    TakeTextSlot(result, id, std::move(path), kTextRead, std::move(handle));
}

void FileTextOpenWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    const char* name = Arg_GetString(args, argc, 0);
    const int32_t id = FreeTextId();
    if (id < 0) return;
    // A refused name still gets an id: its writes collect in memory and the
    // close reports that nothing was written.
    std::string path = SavePath(name);
    // The folders have to be there before the file is opened in them. The path is the save mapping
    // even when the bundle holds a file of that name.
    Support_CreateDirectoriesForFile(path.c_str());
    std::unique_ptr<LoadSaveFile> handle = LoadSave_FileOpen(path.c_str(), "w");
    TakeTextSlot(result, id, std::move(path), kTextWrite, std::move(handle));
}

// Copies a file found only in the bundle to its place in the save area.
void CopyBundleFileToSaveArea(const char* name, const std::string& savePath) {
    std::unique_ptr<LoadSaveFile> source = LoadSave_FileOpen(BundlePath(name).c_str(), "rb");
    std::unique_ptr<LoadSaveFile> copy = LoadSave_FileOpen(savePath.c_str(), "wb");
    // If either open failed nothing is copied, and the handle that did open is released on return.
    if (source == nullptr || copy == nullptr) return;
    // Writes the source's whole buffer in one go, so its read position plays no part.
    LoadSave_FileWrite(source->buffer->data, 1, static_cast<int32_t>(source->buffer->size), copy.get());
    LoadSave_FileClose(std::move(source));
    // The copy reaches the disk only with this close, which must come before the caller opens the
    // same path for append.
    LoadSave_FileClose(std::move(copy));
}

void FileTextOpenAppend(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    const char* name = Arg_GetString(args, argc, 0);
    const int32_t id = FreeTextId();
    if (id < 0) return;
    std::string path = SavePath(name);
    // Appending to a file that exists only in the bundle should continue its content, so it is
    // copied over first. An existing save file is left alone, since the copy would replace it, and
    // an empty path gives the copy nowhere to go.
    if (!path.empty() && !LoadSave_SaveFileExists(name) && LoadSave_FileExists(name)) {
        CopyBundleFileToSaveArea(name, path);
    }
    Support_CreateDirectoriesForFile(path.c_str());
    std::unique_ptr<LoadSaveFile> handle = LoadSave_FileOpen(path.c_str(), "a+");
    if (handle == nullptr) {
        Core_OutputPrintf("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    // Stored as kTextWrite, so the write built-ins accept the id and the read built-ins refuse it.
    TakeTextSlot(result, id, std::move(path), kTextWrite, std::move(handle));
}

void FileTextOpenFromString(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    const int32_t id = FreeTextId();
    if (id < 0) return;
    const RValue* text = Arg_GetValue(args, argc, 0);
    // Only a real string value is accepted; a number is not converted to text. The slot has not
    // been filled yet, so the id stays free.
    if (RValue_Kind(text) != VALUE_STRING) {
        Core_OutputPrintf("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const SharedString* record = text->str;
    // A string value may have no record, or a record without text. Both read from an empty literal
    // instead of a null pointer.
    const char* bytes = record != nullptr && record->text != nullptr ? record->text : "";
    std::unique_ptr<LoadSaveFile> handle =
        LoadSave_FileFromBytes(bytes, static_cast<uint32_t>(record != nullptr ? SharedString_Length(record) : 0));
    if (handle == nullptr) return;
    // No path lies behind this file, so a fixed text fills the name; nothing here reads a text
    // slot's name back.
    TakeTextSlot(result, id, "FileFromString", kTextRead, std::move(handle));
}

void FileTextClose(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    const int32_t id = Arg_GetInt32(args, argc, 0);
    if (!InRange(id)) {
        Core_RaiseError("Trying to close text file that has not been opened.");
        return;
    }
    TextFileSlot& slot = g_text[id];
    // An id in range that is not open just answers 0, unlike file_bin_close, which raises. Here
    // only an id outside 1 to 31 is an error.
    if (slot.mode == kTextFree) return;
    const bool written = LoadSave_FileClose(std::move(slot.handle));
    slot = TextFileSlot{};
    SetReal(result, written ? 1 : 0);
}

// Stops in front of the line end, so calling it again there answers "" until file_text_readln
// moves on. With "ab\ncd", the calls read_string, readln and read_string give "ab", "\n" and "cd".
void FileTextReadString(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* file = OpenText(argc, args, kTextRead);
    if (file == nullptr) return;
    std::string text;
    text.reserve(1024);
    while (!LoadSave_FileEOF(file)) {
        const uint8_t byte = LoadSave_FileGetChar(file);
        if (byte == '\r' || byte == '\n') {
            // The line end stays unread.
            LoadSave_FileSeek(file, -1, 1);
            break;
        }
        if (byte != 0xFF) text += static_cast<char>(byte);
    }
    Value_SetString(&result, text.c_str());
}

// Reads through the next '\n' and keeps the line end in the result: "ab\r\n" comes back as all
// four characters.
void FileTextReadln(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* file = OpenText(argc, args, kTextRead);
    if (file == nullptr) return;
    std::string text;
    text.reserve(1024);
    for (;;) {
        const uint8_t byte = LoadSave_FileGetChar(file);
        text += static_cast<char>(byte);
        if (byte == '\n' || LoadSave_FileEOF(file)) break;
    }
    Value_SetString(&result, text.c_str());
}

void FileTextReadReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* file = OpenText(argc, args, kTextRead);
    if (file != nullptr) LoadSave_FileReadReal(file, &result);
}

void FileTextEof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* file = OpenText(argc, args, kTextRead);
    if (file != nullptr) SetReal(result, LoadSave_FileEOF(file) ? 1 : 0);
}

void FileTextEoln(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* file = OpenText(argc, args, kTextRead);
    if (file != nullptr) SetReal(result, LoadSave_FileEOLN(file) ? 1 : 0);
}

void FileTextWriteString(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* file = OpenText(argc, args, kTextWrite);
    // The id is checked first, so a bad one raises its error even when the text argument is
    // missing. A missing text then writes nothing.
    if (file == nullptr || argc < 2) return;
    LoadSave_FileWriteText(file, Arg_GetString(args, argc, 1));
}

void FileTextWriteReal(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* file = OpenText(argc, args, kTextWrite);
    if (file == nullptr) return;
    char text[64];
    // %g keeps six significant digits, and the trailing space separates one number from the next:
    // 3.14159265 becomes "3.14159 " and 1234567 becomes "1.23457e+06 ". Such texts fit easily in
    // 64 bytes.
    std::snprintf(text, sizeof text, "%g ", Arg_GetReal(args, argc, 1));
    LoadSave_FileWriteText(file, text);
}

void FileTextWriteln(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    LoadSaveFile* file = OpenText(argc, args, kTextWrite);
    // The line end is these two bytes on each platform; file_text_read_string stops at the '\r'.
    if (file != nullptr) LoadSave_FileWrite("\r\n", 1, 2, file);
}

// Each row gives the script name, the number of arguments and the function. The table is static
// because Builtins_FileRows returns a view of it, not a copy.
const BuiltinRow kFileRows[] = {
    {"file_bin_open", 2, FileBinOpen},
    {"file_bin_rewrite", 1, FileBinRewrite},
    {"file_bin_close", 1, FileBinClose},
    {"file_bin_position", 1, FileBinPosition},
    {"file_bin_size", 1, FileBinSize},
    {"file_bin_seek", 2, FileBinSeek},
    {"file_bin_read_byte", 1, FileBinReadByte},
    {"file_bin_write_byte", 2, FileBinWriteByte},
    {"file_text_open_from_string", 1, FileTextOpenFromString},
    {"file_text_open_read", 1, FileTextOpenRead},
    {"file_text_open_write", 1, FileTextOpenWrite},
    {"file_text_open_append", 1, FileTextOpenAppend},
    {"file_text_close", 1, FileTextClose},
    {"file_text_read_string", 1, FileTextReadString},
    {"file_text_read_real", 1, FileTextReadReal},
    {"file_text_readln", 1, FileTextReadln},
    {"file_text_eof", 1, FileTextEof},
    {"file_text_eoln", 1, FileTextEoln},
    {"file_text_write_string", 2, FileTextWriteString},
    {"file_text_write_real", 2, FileTextWriteReal},
    {"file_text_writeln", 1, FileTextWriteln},
};

}  // namespace

std::span<const BuiltinRow> Builtins_FileRows() { return kFileRows; }

void File_ClearTables() {
    // Handles still in the table are destroyed without LoadSave_FileClose, so their buffered
    // writes are lost. File_ShutdownFiles is the call that keeps them.
    for (BinaryFileSlot& slot : g_binary) slot = BinaryFileSlot{};
    for (TextFileSlot& slot : g_text) slot = TextFileSlot{};
}

void File_ShutdownFiles() {
    for (BinaryFileSlot& slot : g_binary) {
        // The handle itself is tested, not the open flag, so LoadSave_FileClose is given only real
        // handles.
        if (slot.handle != nullptr) LoadSave_FileClose(std::move(slot.handle));
        // The move emptied only the handle; this also clears the flag, path and mode.
        slot = BinaryFileSlot{};
    }
    // Text files open for writing are written back too, so a game that ends
    // without closing its file keeps its last writes.
    for (TextFileSlot& slot : g_text) {
        if (slot.handle != nullptr) LoadSave_FileClose(std::move(slot.handle));
        slot = TextFileSlot{};
    }
}
