// Fuzz target for the EXTN reader: the input is a game-data file whose start
// is the EXTN chunk (record and text offsets count from the start of that
// file). What loads gets its id tables, and every package's lookups and
// option values are read, then everything is freed.
#include <cstddef>
#include <cstdint>

#include "runner/core/rvalue.h"
#include "runner/extension/extension_load.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/vm/extension_options.h"
#include "runner/vm/extension_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    GameDataFile file(data, size);
    if (Extension_Load(data, uint32_t(size), file)) {
        Extension_LoadNativeFiles();
        volatile uint32_t sink = uint32_t(Extension_IdTables().highestId);
        for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
            const CExtensionPackage* package = Extension_Package(p);
            if (package == nullptr) continue;
            sink = sink + uint32_t(Extension_FindPackage(package->name.c_str()));
            for (int32_t f = 0; f < package->files.Count(); ++f) {
                const CExtensionFile& each = *package->files.At(f);
                for (int32_t k = 0; k < each.functions.Count(); ++k) {
                    sink = sink + uint32_t(Extension_FindFunction(each.functions.At(k)->name.c_str()));
                    const char* name = Extension_GetFunctionName(each.functions.At(k)->id);
                    sink = sink + uint32_t(name != nullptr ? name[0] : 0);
                }
            }
            for (int32_t o = 0; o < package->options.Count(); ++o) {
                RValue value{};
                Extension_GetOptionValue(&value, p, package->options.At(o)->name.c_str());
                sink = sink + uint32_t(RValue_Kind(&value));
                RValue_Free(&value);
            }
        }
    }
    Extension_FreeAll();
    return 0;
}
