// The EXTN reader: a package table of offsets, each package record with its
// file list and option list, each file record with its function records.
// Offsets are file offsets; every record must lie inside the chunk, and the
// copies the read makes are charged to a budget proportional to the file.
#include "runner/extension/extension_load.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runner/core/load_budget.h"
#include "runner/extension/extension_native.h"
#include "runner/extension/runner_record.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/lib/random.h"
#include "runner/vm/extension_package.h"

namespace {

// Fills the package table from a chunk of nested records, then binds the functions of native files
// to loaded libraries by id. The reader walks package, file and function records depth first,
// checks that each lies in the chunk and charges the budget before it sizes a list. Extension_Load
// keeps the result only when the whole walk succeeds. Extension_LoadNativeFiles has to run after
// it, since the id tables point at function records that the packages hold.
class ExtnReader {
public:
    ExtnReader(const uint8_t* chunk, uint32_t size, GameDataFile& file)
        : r_(file, ChunkTag("EXTN"), chunk, size),
          start_(uint64_t(chunk - file.Data())),
          budget_(8 * uint64_t(file.Size()) + 4096) {}

    bool Read() {
        uint32_t count = 0;
        if (!r_.U32(0, &count) || !r_.Fits(4, count, 4, "package table")) return false;
        auto& packages = Extension_Packages();
        // Charged before the resize, so a count the budget cannot cover never reaches the
        // allocation.
        if (!Charge(count, sizeof(packages[0]), "package table")) return false;
        packages.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t offset = 0;
            r_.U32(4 + 4 * i, &offset);
            // A zero offset leaves its slot null and the later packages at their own index, so
            // users of the table must test for null.
            if (offset == 0) continue;
            char id[16];
            // This id stands only until Package copies the record's first text over it.
            std::snprintf(id, sizeof id, "temp%u", Random_Int(999));
            packages[i] = std::make_unique<CExtensionPackage>(id);
            if (!Charge(1, sizeof(CExtensionPackage), "packages") || !Package(i, offset, *packages[i])) return false;
        }
        // The highest function id is known only after every function record has been read, so this
        // charge comes last.
        return ChargeIdTables();
    }

private:
    // The chunk offset of a record of bytes at a file offset; fails naming
    // what when it does not lie inside the chunk.
    bool Record(uint32_t offset, uint64_t bytes, const char* what, uint32_t index, uint32_t* at) {
        // The order of the tests keeps both subtractions from wrapping below zero. With the chunk
        // at 1000 and 200 bytes long, offset 1180 leaves 20 bytes: a 20-byte file record fits, a
        // 24-byte package record does not.
        if (offset < start_ || offset - start_ > r_.Size() || bytes > r_.Size() - (offset - start_)) {
            return r_.Fail("%s %u: a record of %llu bytes at file offset 0x%X lies outside the chunk", what, index,
                           static_cast<unsigned long long>(bytes), offset);
        }
        *at = uint32_t(offset - start_);
        return true;
    }

    bool Charge(uint64_t count, uint64_t size, const char* what) {
        return budget_.TakeItems(count, size) || OverBudget(what);
    }

    bool OverBudget(const char* what) {
        return r_.Fail("%s: the extension records take more than the load budget of a %zu-byte file", what,
                       r_.File().Size());
    }

    // Takes the chunk offset of the text field, not a file offset. The text is charged before it
    // is copied, and a null text becomes an empty string.
    bool Text(uint32_t at, std::string* out) {
        const char* text = nullptr;
        if (!r_.Text(at, &text)) return false;
        if (!budget_.TakeText(text)) return OverBudget("texts");
        out->assign(text != nullptr ? text : "");
        return true;
    }

    // A signed count of 4-byte entries after a 4-byte count at a file
    // offset: negative counts as 0.
    bool List(uint32_t offset, const char* what, uint32_t index, uint32_t* at, int32_t* count) {
        // Only the count is known to be inside the chunk at this point; the entries are checked
        // below, once their number has been read.
        if (!Record(offset, 4, what, index, at)) return false;
        r_.S32(*at, count);
        // Must come before the cast to uint64_t, which would turn -1 into an enormous count.
        if (*count < 0) *count = 0;
        return r_.Fits(*at + 4, uint64_t(*count), 4, what);
    }

    bool Package(uint32_t index, uint32_t offset, CExtensionPackage& package) {
        uint32_t at = 0;
        // The 24 bytes are four text fields at 0, 4, 8 and 12, then the file offsets of the file
        // list at 16 and of the option list at 20.
        if (!Record(offset, 24, "package", index, &at)) return false;
        if (!Text(at, &package.id) || !Text(at + 4, &package.name) || !Text(at + 8, &package.version) ||
            !Text(at + 12, &package.fourthText)) {
            return false;
        }
        uint32_t files = 0, options = 0;
        r_.U32(at + 16, &files);
        r_.U32(at + 20, &options);
        return Files(index, files, package) && Options(index, options, package);
    }

    bool Files(uint32_t index, uint32_t offset, CExtensionPackage& package) {
        uint32_t at = 0;
        int32_t count = 0;
        if (!List(offset, "file list of package", index, &at, &count)) return false;
        if (!Charge(uint64_t(count), sizeof(CExtensionFile), "files")) return false;
        package.files.Resize(count);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t record = 0;
            r_.U32(at + 4 + 4 * uint32_t(i), &record);
            // A zero entry keeps its default-made file in the list, so the indexes of the others
            // do not shift.
            if (record != 0 && !File(uint32_t(i), record, *package.files.At(i))) return false;
        }
        return true;
    }

    bool File(uint32_t index, uint32_t offset, CExtensionFile& file) {
        uint32_t at = 0;
        if (!Record(offset, 20, "file", index, &at)) return false;
        if (!Text(at, &file.fileName) || !Text(at + 4, &file.finalFunction) || !Text(at + 8, &file.initFunction)) {
            return false;
        }
        r_.S32(at + 12, &file.kind);
        int32_t count = 0;
        r_.S32(at + 16, &count);
        if (count < 0) count = 0;
        // The function table follows the 20-byte record directly instead of being reached through
        // an offset, which is why List is not used here.
        if (!r_.Fits(at + 20, uint64_t(count), 4, "function table") ||
            !Charge(uint64_t(count), sizeof(CExtensionFunction), "functions")) {
            return false;
        }
        file.functions.Resize(count);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t record = 0;
            r_.U32(at + 20 + 4 * uint32_t(i), &record);
            // Zero entries are not skipped as they are for files and options: each function offset
            // has to pass Record.
            if (!Function(uint32_t(i), record, *file.functions.At(i))) return false;
        }
        return true;
    }

    bool Function(uint32_t index, uint32_t offset, CExtensionFunction& function) {
        uint32_t at = 0;
        if (!Record(offset, 24, "function", index, &at)) return false;
        if (!Text(at, &function.name) || !Text(at + 16, &function.externalName)) return false;
        r_.S32(at + 4, &function.id);
        r_.S32(at + 8, &function.callingConvention);
        r_.S32(at + 12, &function.resultType);
        r_.S32(at + 20, &function.argumentCount);
        // A negative count means no types here, but argumentCount keeps the negative value, and
        // DLL_Define later answers it with -1.
        const uint64_t types = function.argumentCount > 0 ? uint64_t(function.argumentCount) : 0;
        if (!r_.Fits(at + 24, types, 4, "argument types")) return false;
        // All declared types must fit in the chunk, yet only the first EXTENSION_MAX_ARGUMENTS are
        // stored. The count itself is not cut, so DLL_Define still sees the declared number.
        for (uint32_t k = 0; k < types && k < EXTENSION_MAX_ARGUMENTS; ++k) {
            r_.S32(at + 24 + 4 * k, &function.argumentTypes[k]);
        }
        return true;
    }

    bool Options(uint32_t index, uint32_t offset, CExtensionPackage& package) {
        uint32_t at = 0;
        int32_t count = 0;
        if (!List(offset, "option list of package", index, &at, &count)) return false;
        if (!Charge(uint64_t(count), sizeof(CExtensionOption), "options")) return false;
        package.options.Resize(count);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t record = 0, place = 0;
            r_.U32(at + 4 + 4 * uint32_t(i), &record);
            if (record == 0) continue;
            CExtensionOption& option = *package.options.At(i);
            if (!Record(record, 12, "option", uint32_t(i), &place) || !Text(place, &option.name) ||
                !Text(place + 4, &option.value)) {
                return false;
            }
            r_.S32(place + 8, &option.kind);
        }
        return true;
    }

    // The id tables take H + 1 entries: a file that names a huge id must pay
    // for them like for any other record.
    bool ChargeIdTables() {
        // Widened before the addition so that the largest int32_t id cannot overflow. An id of 999
        // means 1000 entries, at 16 bytes each with 8-byte pointers, so 16000 bytes are charged.
        const int64_t entries = int64_t(Extension_HighestId()) + 1;
        return Charge(uint64_t(entries), sizeof(int32_t) * 2 + sizeof(void*), "function ids");
    }

    ChunkReader r_;
    uint64_t start_;
    LoadBudget budget_;
};

// The library's initialise entry, when it exports one, gets a record of its
// own on this stack, filled now; the entry's result is not read.
void HandOverRecord(void* library, const char* path) {
    int32_t index = -1;
    for (const char* entry : kExtensionInitialiseEntries) {
        // Null kinds keep DLL_Define quiet when the library does not export the name, which is no
        // error here.
        index = DLL_Define(library, path, entry, 0, 0, nullptr, false);
        if (index >= 0) break;
    }
    const DLL_RFunction* entry = DLL_GetFunction(index);
    // With no entry found the index is still -1, for which DLL_GetFunction gives null.
    if (entry == nullptr || entry->address == nullptr) return;
    // The record is gone when this function returns, so the library has to copy whatever it wants
    // to keep.
    ZQRunnerInterface record;
    RunnerRecord_Fill(&record);
    using InitialiseEntry = void (*)(const ZQRunnerInterface*, uint64_t);
    reinterpret_cast<InitialiseEntry>(entry->address)(&record, ZQ_RUNNER_INTERFACE_SIZE);
}

}  // namespace

bool Extension_Load(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    Extension_FreeAll();
    if (ExtnReader(chunk, size, file).Read()) return true;
    // Read fills the shared table in place, so a failure halfway leaves packages behind that must
    // be cleared.
    Extension_FreeAll();
    return false;
}

bool Extension_IsScriptFile(const char* fileName) {
    const char* dot = std::strrchr(fileName, '.');
    // Only the text after the last dot counts, and case matters: "a.vnl", "a.vnlx" and "tools" are
    // script files, "net.so" and "a.VNL" are not.
    return dot == nullptr || std::strncmp(dot + 1, "vnl", 3) == 0;
}

void Extension_LoadNativeFiles() {
    Extension_ResetIdTables();
    ExtensionIdTables& ids = Extension_IdTables();
    for (const auto& package : Extension_Packages()) {
        if (!package || package->Reserved()) continue;
        for (int32_t f = 0; f < package->files.Count(); ++f) {
            CExtensionFile& file = *package->files.At(f);
            if (Extension_IsScriptFile(file.fileName.c_str())) continue;
            char path[1024];
            // When nothing loads the loop below still runs: the functions get their record and
            // kind, and DLL_Define gives -1 as their native index.
            void* library = DLL_Load(file.fileName.c_str(), path, sizeof path);
            for (int32_t k = 0; k < file.functions.Count(); ++k) {
                CExtensionFunction& function = *file.functions.At(k);
                function.package = package.get();
                if (function.id < 0) continue;
                const size_t id = size_t(function.id);
                // A borrowed pointer into the package's file, valid only while the package table
                // stands. When two functions share an id, the later one replaces the earlier in
                // all three tables.
                ids.function[id] = &function;
                int32_t kinds[DLL_MAX_ARGUMENTS] = {};
                // Type 1 is a string argument; every other value is passed on as a real.
                for (int32_t i = 0; i < DLL_MAX_ARGUMENTS; ++i) kinds[i] = function.argumentTypes[i] == 1 ? 1 : 0;
                ids.nativeIndex[id] = DLL_Define(library, path, function.externalName.c_str(),
                                                 function.callingConvention == 12 ? 0 : 1, function.argumentCount,
                                                 kinds, function.resultType == 1);
                ids.kind[id] =
                    file.kind == EXTENSION_FILE_KIND_UNCALLABLE ? EXTENSION_KIND_UNCALLABLE : EXTENSION_KIND_NATIVE;
            }
            // Runs after the file's functions are defined, so the entry's own record comes behind
            // theirs in the native table.
            if (library != nullptr) HandOverRecord(library, path);
        }
    }
}
