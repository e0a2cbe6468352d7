// The zip built-ins: zip_unzip, zip_unzip_async, zip_create, zip_add_file
// and zip_save, in the file family's order.
#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/data/buffer_table.h"
#include "runner/data/save_paths.h"
#include "runner/net/builtins_zip.h"
#include "runner/net/unzip.h"
#include "runner/net/zip_file.h"
#include "runner/vm/vm_error.h"

namespace {

// Script entry points that check their arguments and then hand the work to the archive code. A
// handler first stores a fallback number in result, so an early return after VM_RaiseError leaves
// that number in place, and overwrites it once the work has been done or accepted. An object made
// by ZipCreate gathers entries through ZipAddFile, and ZipSave then passes it on to be written.
// The object's saving flag makes both of those calls refuse while a save is in progress.
void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

bool IsString(const RValue* args, int argc, int index) {
    return index < argc && RValue_Kind(&args[index]) == VALUE_STRING;
}

// Builds the path in a fixed buffer whose size is passed as the limit, then returns an owning
// string. Callers use c_str() on the temporary, which lives until the end of their full
// expression.
std::string SavePath(const char* name) {
    char path[1024] = "";
    LoadSave_MapToSavePath(path, sizeof path, name);
    return path;
}

void ZipUnzip(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    const char* name = Arg_GetString(args, argc, 0);
    const char* folder = Arg_GetString(args, argc, 1);
    const std::string archive = Unzip_ArchivePath(name);
    SetReal(result, Unzip_ToFolder(archive.c_str(), SavePath(folder).c_str()));
}

void ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    const char* name = Arg_GetString(args, argc, 0);
    const char* folder = Arg_GetString(args, argc, 1);
    if (Buffer_GroupIsOpen()) {
        VM_RaiseError(
            "zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return;
    }
    SetReal(result, Unzip_StartAsync(name, SavePath(folder).c_str()));
}

void ZipCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    int32_t level = argc > 0 ? Arg_GetInt32(args, argc, 0) : 0;
    // The cast folds both range checks into one: -1 becomes 4294967295 and is refused just as 10
    // is, while 0 to 9 pass.
    if (static_cast<uint32_t>(level) > 9) {
        Core_OutputPrintf(
            "zip_create() - compression level must be between 0 and 9 but specified value was %d - reverting to "
            "default\n",
            level);
        level = 0;
    }
    RValue_InitObject(&result, new ZQZipFile(level));
}

void ZipAddFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (argc < 3) {
        VM_RaiseError("zip_add_file() - wrong number of arguments passed to function");
        return;
    }
    ZQZipFile* zip = Zip_FromValue(&args[0]);
    if (zip == nullptr) {
        VM_RaiseError("zip_add_file() - first argument should be zip file object");
        return;
    }
    if (!IsString(args, argc, 1)) {
        VM_RaiseError("zip_add_file() - second argument should be path to destination location in zip file");
        return;
    }
    if (!IsString(args, argc, 2)) {
        VM_RaiseError("zip_add_file() - third argument should be path to source file");
        return;
    }
    if (zip->saving.load()) {
        VM_RaiseError("zip_add_file() - can't add new file as specified zip file is currently being saved");
        return;
    }
    // The source file is not opened here, so the 0 answered below means that the entry was queued,
    // not that the file exists.
    ZipEntry entry;
    entry.name = Arg_GetString(args, argc, 1);
    entry.source = Arg_GetString(args, argc, 2);
    if (argc > 3) entry.extra = Arg_GetInt32(args, argc, 3);
    zip->entries.push_back(std::move(entry));
    SetReal(result, 0);
}

void ZipSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    // This test comes before the argument checks, so inside an open group a call with wrong
    // arguments reports the group error.
    if (Buffer_GroupIsOpen()) {
        VM_RaiseError("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return;
    }
    if (argc != 2) {
        VM_RaiseError("zip_save() - wrong number of arguments passed to function");
        return;
    }
    ZQZipFile* zip = Zip_FromValue(&args[0]);
    if (zip == nullptr) {
        VM_RaiseError("zip_save() - first argument should be zip file object");
        return;
    }
    if (!IsString(args, argc, 1)) {
        VM_RaiseError("zip_save() - second argument should be output path");
        return;
    }
    if (zip->saving.load()) {
        VM_RaiseError("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
        return;
    }
    SetReal(result, Zip_StartSave(zip, Arg_GetString(args, argc, 1)));
}

// zip_create carries -1 in place of a count, and its handler copes with a call without arguments
// by taking level 0.
const BuiltinRow kRows[] = {
    {"zip_unzip", 2, ZipUnzip},
    {"zip_unzip_async", 2, ZipUnzipAsync},
    {"zip_create", -1, ZipCreate},
    {"zip_add_file", 3, ZipAddFile},
    {"zip_save", 2, ZipSave},
};

}  // namespace

std::span<const BuiltinRow> Builtins_ZipRows() { return kRows; }
